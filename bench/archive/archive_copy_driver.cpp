// One copy out of an archive as the file operations make it, for
// bench/archive_copy.sh:
//   quendral_archive_copy_driver ARCHIVE MEMBER DEST   one member to DEST
//   quendral_archive_copy_driver ARCHIVE - DEST        every member below DEST
// The archive is listed first, as the panel has listed it before a copy
// (for a compressed tar the listing cache and seek file then exist).
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/archive/archive_extraction.h"
#include "core/archive/listing_memory.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ARCHIVE MEMBER|- DEST\n", argv[0]);
    return 2;
  }
  const std::filesystem::path archive = argv[1];
  const std::string member = argv[2];
  const std::filesystem::path dest = argv[3];
  if (auto listing = archive_entries_cached(archive); !listing) {
    std::fprintf(stderr, "%s\n", render(listing.error()).c_str());
    return 1;
  }
  Status done;
  if (member == "-") {
    std::filesystem::create_directories(dest);
    ExtractionCall call = extraction_call({}, dest, std::nullopt, kNoByteBudget, false);
    done = extract_archive_entries(archive, call);
  } else {
    done = extract_members_to(archive, member, dest, std::nullopt, kNoByteBudget, false);
  }
  if (!done) {
    std::fprintf(stderr, "%s\n", render(done.error()).c_str());
    return 1;
  }
  return 0;
}
