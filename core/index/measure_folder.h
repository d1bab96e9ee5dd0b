#pragma once
// The size of a folder tree: the bytes and the number of everything in it
// that is not a folder, each taken from the entry itself (links are not
// followed). Safe on any thread and inside the work pool, whose threads it
// uses for the top levels of the tree.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/stop.h"

namespace quendral {

struct FolderSize {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const FolderSize&) const = default;
};

// None only when `stop` was set. A path that cannot be examined measures
// 0; a path that is not a folder (a link to one included) is its own size
// and 1 file. Levels from `depth` to 31 are measured in parallel, deeper
// ones one folder after another on the calling thread; callers pass 0. A
// ".zfs" folder holding "snapshot" adds nothing.
std::optional<FolderSize> measure_folder(const std::string& path, const StopFlag& stop, unsigned depth = 0);

}  // namespace quendral
