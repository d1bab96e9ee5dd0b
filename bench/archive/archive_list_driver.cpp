// The listing of one archive, as the panels list it, written to standard
// output one member a line: for bench/archive_list.sh, which times it beside
// `tar tzf`, `7zz l` and `unzip -l`.
//
//   quendral_archive_list_driver ARCHIVE

#include <cstdio>

#include "core/archive/archive_listing.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
    return 2;
  }
  auto listing = quendral::list_archive_members(argv[1], std::nullopt, quendral::kNoListingLimit);
  if (!listing) {
    std::fprintf(stderr, "%s\n", quendral::render(listing.error()).c_str());
    return 1;
  }
  for (const auto& e : *listing) std::printf("%s\n", e.path.c_str());
  return 0;
}
