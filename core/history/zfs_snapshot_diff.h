#pragma once
// A file in a ZFS snapshot against the same file now: the system's diff,
// its unified output saved in this process's peek folder for the viewer.

#include <filesystem>
#include <string_view>
#include <variant>

#include "core/base/result.h"

namespace quendral::history {

struct SnapshotSame {};
struct SnapshotDiffer {
  std::filesystem::path saved;  // <peek>/<name>.diff
};
using SnapshotDiff = std::variant<SnapshotSame, SnapshotDiffer>;

// The snapshot's copy is the old side and the file now the new side (a
// missing file counts as empty); the new side is labelled with the path and
// `now_label` in brackets, in the user's language. Runs diff for up to 4 seconds; neither
// file is written, and nothing is saved when diff fails.
Result<SnapshotDiff> zfs_snapshot_diff(const std::filesystem::path& path, std::string_view now_label);

}  // namespace quendral::history
