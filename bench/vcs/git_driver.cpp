// The git places as a command of their own, for bench/git_places.sh:
//   git_driver marks DIR          the status behind a panel's marks
//   git_driver first-screen PATH  a history place until its first 50 rows
//   git_driver history PATH       a whole history place
//   git_driver start PATH         nothing: the cost of starting this program,
//                                 which a running panel does not pay
// Each prints a count, so that its work cannot be skipped.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/history/place_listing.h"
#include "core/vcs/git_status.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 3) {
    std::fprintf(stderr, "usage: git_driver marks|first-screen|history|start PATH\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "start") {
    std::printf("%zu\n", std::strlen(argv[2]));
    return 0;
  }
  if (what == "marks") {
    std::optional<vcs::WorkTreeStatus> status = vcs::git_status(argv[2]);
    if (!status) return 1;
    std::printf("%zu\n", status->paths.size());
    return 0;
  }
  history::ListingRequest request;
  request.words = [](const Message& m) { return m.key; };
  if (what == "first-screen") {
    request.ahead_count = 50;
    request.ahead = [](std::vector<FolderEntry> entries) {
      // The first screen is there: shown, the work is done.
      std::printf("%zu\n", entries.size());
      std::fflush(stdout);
      ::_exit(0);
    };
  } else if (what != "history") {
    return 2;
  }
  Result<history::PlaceListing> listing = history::list_read_only_place(argv[2], request);
  if (!listing) {
    std::fprintf(stderr, "%s\n", listing.error().debug_text().c_str());
    return 1;
  }
  std::printf("%zu\n", listing->entries.size());
  return 0;
}
