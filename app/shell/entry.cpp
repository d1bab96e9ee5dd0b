/*
 * Prints the version when the first argument is --version or -V; otherwise returns 0 without
 * output.
 */
#include "app/shell/entry.h"

#include <cstdio>
#include <cstring>

namespace quendral {

int program_main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::fputs("quendral 2.34.0\n", stdout);
    return 0;
  }
  return 0;
}

}  // namespace quendral
