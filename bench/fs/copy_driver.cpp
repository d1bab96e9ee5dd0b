// Copies one item with the copy engine, as a copy job does for each item,
// and exits: the program that bench/copy.sh times next to `cp -a`.
//
//   quendral_copy_driver SOURCE DESTINATION
//
// A folder DESTINATION receives SOURCE under its own name; anything else is
// the new name. Exit status 0 on success, 1 with the error text on stderr.
#include <cstdio>
#include <optional>

#include "core/fs/item_operations.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  auto copied = quendral::copy_item(argv[1], argv[2], std::nullopt, false);
  if (!copied) {
    std::fprintf(stderr, "%s\n", quendral::render(copied.error()).c_str());
    return 1;
  }
  return 0;
}
