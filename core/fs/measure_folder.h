#pragma once
// How much a folder holds: the bytes and the number of files under it,
// counted without following links. The folder-size walks of the panels and
// the properties of a folder measure with it.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/base/stop.h"

namespace quendral {

struct FolderMeasure {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const FolderMeasure&) const = default;
};

// Folders deeper than this below the measured one are not entered.
inline constexpr unsigned kMeasureDepthLimit = 32;

// The total size and file count under `path`; nullopt when `stop` was
// requested (before or during the walk). A path that is not a folder gives
// its own size and a count of 1; one that cannot be examined gives 0 and 0,
// and so does a sub-folder that cannot be read. Links count with their own
// size and are never followed; ZFS snapshot folders (".zfs" holding
// "snapshot") are not entered.
std::optional<FolderMeasure> measure_folder(const std::filesystem::path& path, const StopFlag& stop);

// System folders whose sizes mean nothing: "/proc", "/sys", "/dev", "/run"
// and everything below them.
bool is_system_folder(const std::filesystem::path& path);

}  // namespace quendral
