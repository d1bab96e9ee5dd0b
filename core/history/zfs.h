#pragma once
// ZFS datasets and their snapshots, asked of the system's zfs command and
// the mount table.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/history/mount_table.h"

namespace quendral::history {

struct ZfsDataset {
  std::string name;         // pool/home
  std::string mount_point;  // where it is mounted
  bool operator==(const ZfsDataset&) const = default;
};

struct ZfsSnapshot {
  std::string name;  // after the "@"
  std::uint64_t creation = 0;
  std::uint64_t used = 0;   // bytes held by this snapshot alone
  std::uint64_t refer = 0;  // bytes it refers to
  bool operator==(const ZfsSnapshot&) const = default;
};

// A path that runs through a dataset's snapshot folder: the folder in front
// of ".zfs", the snapshot's name and the path inside it (empty at its root).
struct SnapshotPath {
  std::filesystem::path mount;
  std::string snapshot;
  std::filesystem::path inside;
};
std::optional<SnapshotPath> split_zfs_snapshot_path(const std::filesystem::path& path);

// zfs's standard output; "zfs.no_program" when zfs is not found, the
// runner's error at start or deadline, zfs's own complaint when it fails.
Result<std::string> zfs_command(const std::vector<std::string>& args);

// The live dataset that holds `path` (for a path inside a snapshot, the
// dataset the snapshot is of), by the mount table at `mount_table`; none
// off ZFS and for a snapshot mounted on its own.
std::optional<ZfsDataset> zfs_place_of(const std::filesystem::path& path,
                                       const std::filesystem::path& mount_table = kKernelMountTable);

// The snapshots of the dataset, newest first.
Result<std::vector<ZfsSnapshot>> zfs_snapshots(const std::string& dataset);

// One line of `zfs list -H -p -o name,creation,used,refer`: none when it is
// not a snapshot of `dataset` or has no creation time.
std::optional<ZfsSnapshot> zfs_snapshot_of_line(std::string_view line, std::string_view dataset);

}  // namespace quendral::history
