#pragma once
// The space facts of the ZFS dataset that holds a folder, asked of the zfs
// program and kept for ten seconds per dataset.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/history/mount_table.h"
#include "core/history/zfs_property_lines.h"

namespace quendral::history {

// None off ZFS (no program is run then) and when zfs fails. A dataset asked
// about within the last ten seconds is answered from the cache; zfs runs
// outside the cache's lock. Runs a program: for worker threads.
std::optional<ZfsProperties> zfs_properties(const std::filesystem::path& path,
                                            const std::filesystem::path& mount_table = kKernelMountTable);

}  // namespace quendral::history
