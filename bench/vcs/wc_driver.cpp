// The status of a Subversion or CVS working copy as a command of its own,
// for bench/wc_status.sh:
//   wc_driver marks DIR   the status behind a panel's marks
// It prints the number of paths, so that its work cannot be skipped.

#include <cstdio>
#include <string>

#include "core/vcs/detect_vcs.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 3 || std::string(argv[1]) != "marks") {
    std::fprintf(stderr, "usage: wc_driver marks DIR\n");
    return 2;
  }
  const vcs::Vcs& backend = vcs::detect_vcs(argv[2]);
  std::optional<vcs::WorkTreeStatus> status = backend.status(argv[2]);
  if (!status) return 1;
  std::printf("%.*s %zu\n", static_cast<int>(backend.name().size()), backend.name().data(), status->paths.size());
  return 0;
}
