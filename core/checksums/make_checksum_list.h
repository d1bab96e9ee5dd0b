#pragma once
// Making a checksum list of marked files and folders: every regular file
// at or under them is hashed in name order, and the list is written only
// when all are done, under the first free list name, created so that it
// never replaces anything.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/checksums/progress.h"
#include "core/fs/checksum_list.h"

namespace quendral {

struct MadeChecksumList {
  std::filesystem::path path;
  std::uint64_t files = 0;
};

// The list of `items` (which lie in `folder`) made in `folder`. A file that
// cannot be opened or read ends the work with its error, named by the
// file's name in the list; a stop ends it with checksums_stopped_error().
// Either way nothing is written.
Result<MadeChecksumList> make_checksum_list(const std::filesystem::path& folder,
                                            const std::vector<std::filesystem::path>& items, ChecksumAlgo algo,
                                            const StopFlag& stop, const ProgressSink& progress);

}  // namespace quendral
