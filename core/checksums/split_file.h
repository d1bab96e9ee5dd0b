#pragma once
// Cutting a file into numbered parts of one size (the last one shorter),
// with the SHA-256 of the whole in a checksum file beside them. Every name
// the split would write is checked before anything is made, each part is
// created new, and a split that fails or is stopped takes back what it
// made: it is there whole or not at all.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/checksums/progress.h"

namespace quendral {

// The most parts a split makes.
inline constexpr std::uint64_t kMostSplitParts = 100'000;

struct SplitResult {
  std::vector<std::filesystem::path> parts;
  std::filesystem::path checksum_file;  // the file's path followed by ".sha256"
};

// Splits `path` into parts of `part_size` bytes. Refusals: "split.too_small"
// (the file fits in one part, or the size is 0), "split.too_many" (more than
// kMostSplitParts parts), "split.taken" (a part or the checksum file's name
// is taken). A stop ends it with split_stopped_error().
Result<SplitResult> split_file(const std::filesystem::path& path, std::uint64_t part_size, const StopFlag& stop,
                               const ProgressSink& progress);

// Removes each file, ignoring every error.
void remove_created_files(const std::vector<std::filesystem::path>& paths);

// The error a stopped split or join ends with: "split.stopped" ("Stopped;
// nothing half made was left"), a stop for Error::is_stopped.
Error split_stopped_error();

}  // namespace quendral
