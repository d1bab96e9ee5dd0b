/*
 * Translates between BSD-style flag names, the bits of the flag table and the inode flags that
 * Linux keeps. Reading goes through a status query, whose attributes file_flags_from_attributes
 * turns into table bits. Writing goes through a pair of ioctls on a descriptor, reading the inode
 * word, editing it and writing it back.
 */
#include "core/fs/file_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/base/try.h"
#include "core/fs/entry_identity.h"

namespace quendral {
namespace {

constexpr std::array<FileFlag, 17> kTable{{
    {"nodump", 0x1, true},
    {"uchg", 0x2, true},
    {"uappnd", 0x4, true},
    {"opaque", 0x8, false},
    {"uunlnk", 0x10, false},
    {"system", 0x80, false},
    {"sparse", 0x100, false},
    {"offline", 0x200, false},
    {"reparse", 0x400, false},
    {"uarch", 0x800, false},
    {"rdonly", 0x1000, false},
    {"hidden", 0x8000, true},
    {"arch", 0x10000, false},
    {"schg", 0x20000, false},
    {"sappnd", 0x40000, false},
    {"sunlnk", 0x100000, false},
    {"snapshot", 0x200000, false},
}};

// These are the bits that apply_file_flags may replace; they must agree with the rows marked true
// in the table.
constexpr std::uint32_t kUserFlagBits = kFlagNodump | kFlagUchg | kFlagUappnd | kFlagHidden;

// The user flags with an inode flag behind them, and that inode flag.
struct InodeFlag {
  std::uint32_t bit;
  int inode_flag;
};
constexpr std::array<InodeFlag, 3> kInodeFlags{{
    {kFlagNodump, FS_NODUMP_FL},
    {kFlagUchg, FS_IMMUTABLE_FL},
    {kFlagUappnd, FS_APPEND_FL},
}};

Error unsupported() {
  return Error::message("flags.unsupported").with_cause(Error::os(EOPNOTSUPP));
}

// Error codes taken to mean that the file or its file system has no such inode flags. Callers
// report them as unsupported, while other codes stay plain system errors.
bool not_kept_here(int err) { return err == EOPNOTSUPP || err == ENOTTY || err == ENOSYS || err == EINVAL; }

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { if (fd_ >= 0) ::close(fd_); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::span<const FileFlag> file_flag_table() { return kTable; }

std::uint32_t file_flags_from_attributes(std::uint64_t attrs) {
  std::uint32_t flags = 0;
  if (attrs & STATX_ATTR_NODUMP) flags |= kFlagNodump;
  if (attrs & STATX_ATTR_IMMUTABLE) flags |= kFlagUchg;
  if (attrs & STATX_ATTR_APPEND) flags |= kFlagUappnd;
  return flags;
}

Result<FileFlagView> file_flag_names(const std::filesystem::path& path) {
  auto facts = TRY(stat_path_nofollow(path));
  FileFlagView view;
  for (const FileFlag& f : kTable)
    if (facts.flags & f.bit) view.set.emplace_back(f.name);
  // Only the flags with an inode flag behind them are offered: hidden has
  // no home on Linux.
  for (const InodeFlag& f : kInodeFlags)
    for (const FileFlag& row : kTable)
      if (row.bit == f.bit) view.offered.push_back({std::string(row.name), (facts.flags & f.bit) != 0});
  uid_t euid = ::geteuid();
  view.may_change = facts.uid == euid || euid == 0;
  // A plain comparison is enough: all bits below the first system flag add up to 0xFFFF at most,
  // so a larger number has a system bit in it.
  view.system_flags = facts.flags >= kFirstSystemFlag;
  return view;
}

Status apply_file_flags(const std::filesystem::path& path, const std::vector<std::string>& names) {
  auto facts = TRY(stat_path_nofollow(path));

  std::uint32_t wanted = 0;
  for (const std::string& name : names) {
    const FileFlag* found = nullptr;
    // A name that is in the table but not open to the user, such as "arch", ends as unknown too.
    for (const FileFlag& f : kTable)
      if (f.user && f.name == name) found = &f;
    if (!found) return Error::message("flags.unknown", {{"name", name}});
    wanted |= found->bit;
  }
  if (wanted & kFlagHidden) return unsupported();
  std::uint32_t now = facts.flags;
  // With nodump set (0x1) and only "uchg" named (0x2), the user bits are cleared first and the
  // result is 0x2.
  std::uint32_t next = (now & ~kUserFlagBits) | wanted;
  // Nothing to change means success without opening the entry, even for a link.
  if (next == now) return {};

  // Inode flags are read and written through a descriptor of the entry
  // itself; a link has none, so its flags cannot change.
  if (facts.kind == EntryKind::Link) return unsupported();
  // O_NONBLOCK keeps a pipe without a writer from holding up the open, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. Should the entry have become a link since the
  // query, O_NOFOLLOW makes the open fail with ELOOP.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ELOOP ? unsupported() : Error::os(errno, path.string());
  int inode = 0;
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &inode) != 0)
    return not_kept_here(errno) ? unsupported() : Error::os(errno, path.string());
  // The write below replaces the whole inode word, so only these three flags are edited in the
  // word just read and the others keep their value.
  for (const InodeFlag& f : kInodeFlags) {
    if (next & f.bit) inode |= f.inode_flag;
    else inode &= ~f.inode_flag;
  }
  if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &inode) != 0)
    return not_kept_here(errno) ? unsupported() : Error::os(errno, path.string());
  return {};
}

Status add_file_flags_to_fd(int fd, std::uint32_t flags) {
  int add = 0;
  for (const InodeFlag& f : kInodeFlags)
    if (flags & f.bit) add |= f.inode_flag;
  // Flags without an inode flag, hidden among them, are passed over without an error.
  if (add == 0) return {};
  int inode = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &inode) != 0) return not_kept_here(errno) ? unsupported() : Error::os(errno);
  // Skips the write when all the flags are there already, since writing can need rights that
  // reading does not.
  if ((inode & add) == add) return {};
  inode |= add;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &inode) != 0) return not_kept_here(errno) ? unsupported() : Error::os(errno);
  return {};
}

}  // namespace quendral
