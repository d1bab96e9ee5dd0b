#pragma once
// What one status query of an entry tells, links never followed: the
// identity that says whether it is still the entry that was looked at, and
// the facts the pinned operations decide on.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// A point in time since 1970-01-01 00:00:00 UTC.
struct EntryTime {
  std::int64_t sec = 0;
  std::uint32_t nsec = 0;
  bool operator==(const EntryTime&) const = default;
};

// Device, inode and status-change time. A file is the same file only when
// all four agree; a folder is the same folder when device and inode agree.
struct EntryIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  EntryTime ctime;
  bool operator==(const EntryIdentity&) const = default;
  bool same_object(const EntryIdentity& o) const { return dev == o.dev && ino == o.ino; }
};

enum class EntryKind { File, Folder, Link, Other };

struct EntryFacts {
  EntryIdentity id;
  EntryTime mtime;
  EntryTime atime;
  std::uint64_t nlink = 0;
  std::uint64_t size = 0;
  std::uint32_t perm = 0;   // mode & 07777
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t flags = 0;  // file flags, as the bits of the file-flag table
  EntryKind kind = EntryKind::Other;
};

// Accepts a single path component: not empty, not "." or "..", no "/" and
// no NUL byte. Anything else is an invalid-input error.
Status check_single_component(std::string_view name);

// Status of `name` inside the open folder `dir_fd`, not following a link.
Result<EntryFacts> stat_in_pinned_dir(int dir_fd, std::string_view name);
// Status of a whole path, a link in its last component not followed.
Result<EntryFacts> stat_path_nofollow(const std::filesystem::path& path);
// Status of an open descriptor.
Result<EntryFacts> stat_pinned_fd(int fd);

}  // namespace quendral
