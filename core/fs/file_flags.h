#pragma once
// File flags by their BSD names (nodump, uchg, uappnd, hidden, ...). Linux
// keeps three of them as inode flags: nodump, the immutable flag (uchg) and
// the append-only flag (uappnd); the others are shown when present but can
// never be set here.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral {

struct FileFlag {
  std::string_view name;
  std::uint32_t bit;
  bool user;  // offered to the user for setting
};

inline constexpr std::uint32_t kFlagNodump = 0x1;
inline constexpr std::uint32_t kFlagUchg = 0x2;
inline constexpr std::uint32_t kFlagUappnd = 0x4;
inline constexpr std::uint32_t kFlagUarch = 0x800;
inline constexpr std::uint32_t kFlagHidden = 0x8000;
// Bits from here up are system flags.
inline constexpr std::uint32_t kFirstSystemFlag = 0x10000;

// Every known flag in display order.
std::span<const FileFlag> file_flag_table();

struct UserFlagState {
  std::string name;
  bool set = false;
  bool operator==(const UserFlagState&) const = default;
};

struct FileFlagView {
  std::vector<std::string> set;          // names of the flags set, table order
  std::vector<UserFlagState> offered;    // user flags this system can keep
  bool may_change = false;               // owner is the effective user, or root
  bool system_flags = false;             // any system flag set
};

// The flags of `path` itself (a link is not followed).
Result<FileFlagView> file_flag_names(const std::filesystem::path& path);

// Sets exactly the user flags named (the other user flags are cleared, all
// else kept). An unknown name is an invalid-input error "flags.unknown";
// a flag the file system cannot keep gives "flags.unsupported". Nothing is
// changed on either error.
Status apply_file_flags(const std::filesystem::path& path, const std::vector<std::string>& names);

// Sets on an open file the flags of `flags` that this system keeps as
// inode flags (nodump, uchg, uappnd), adding to those it has.
Status add_file_flags_to_fd(int fd, std::uint32_t flags);

// The table's bits for the attribute bits a status query (statx) reports.
std::uint32_t file_flags_from_attributes(std::uint64_t statx_attributes);

}  // namespace quendral
