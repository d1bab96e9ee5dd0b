#pragma once
// The kernel's table of mounts (/proc/self/mountinfo), read by our own
// reader: Linux's statfs tells neither a file system's type name nor what
// was mounted, which the ZFS places need.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::history {

struct MountEntry {
  dev_t device = 0;
  std::filesystem::path mount_point;
  std::string fs_type;
  std::string source;  // what was mounted: a device, or a ZFS dataset
  bool operator==(const MountEntry&) const = default;
};

// One line of mountinfo; none when it lacks the fields.
std::optional<MountEntry> parse_mountinfo_line(std::string_view line);

// The kernel's table of this process's mounts. A plain text, so that a
// thread still reading mounts while the program ends never meets a path
// already destroyed.
inline constexpr const char* kKernelMountTable = "/proc/self/mountinfo";

// Every readable line of the table at `table`; empty when it cannot be read.
std::vector<MountEntry> read_mount_table(const std::filesystem::path& table = kKernelMountTable);

// The mount that holds `path`: the entry of its device whose mount point is
// the longest one above the path (the first of the device's entries when
// none lies above it). None when the path cannot be examined or no entry has
// its device.
std::optional<MountEntry> mount_of(const std::filesystem::path& path,
                                   const std::filesystem::path& table = kKernelMountTable);

// The mount points of the kernel's own file systems, which hold no files of
// the user's and which a walk must never enter: proc, sysfs, devtmpfs,
// devpts, cgroup and cgroup2, debugfs, tracefs, securityfs, pstore, bpf,
// configfs, fusectl, mqueue, hugetlbfs, binfmt_misc, efivarfs, autofs (a
// walk would set off its mounts), nsfs, rpc_pipefs, selinuxfs; and a tmpfs
// mounted at /run or below it (sockets and the state of running programs).
// A tmpfs elsewhere (/tmp, /dev/shm) holds files like any other folder.
std::vector<std::string> virtual_file_system_mounts(const std::filesystem::path& table = kKernelMountTable);

}  // namespace quendral::history
