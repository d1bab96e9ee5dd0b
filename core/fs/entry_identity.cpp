/*
 * Answers what an entry is through a single statx call, whether it is named inside an open folder,
 * by a path or by an open descriptor. The three lookups differ only in the descriptor, name and
 * flags they pass to query, which makes the call and turns the raw fields into EntryFacts. A name
 * inside a folder must first pass the single-component check.
 */
#include "core/fs/entry_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <string>

#include "core/base/try.h"
#include "core/fs/file_flags.h"

namespace quendral {
namespace {

EntryTime time_of(const struct statx_timestamp& t) {
  return EntryTime{t.tv_sec, t.tv_nsec};
}

EntryKind kind_of(std::uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return EntryKind::File;
    case S_IFDIR: return EntryKind::Folder;
    case S_IFLNK: return EntryKind::Link;
    default: return EntryKind::Other;
  }
}

Result<EntryFacts> query(int dir_fd, const char* name, int flags, std::string_view what) {
  struct statx sx {};
  unsigned mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_ATIME | STATX_MTIME |
                  STATX_CTIME | STATX_INO | STATX_SIZE;
  // The no-follow flag is added for every caller, so a link reports its own facts and gets the
  // kind Link.
  if (::statx(dir_fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, mask, &sx) != 0)
    return Error::os(errno, std::string(what));
  EntryFacts f;
  f.id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  f.id.ino = sx.stx_ino;
  f.id.ctime = time_of(sx.stx_ctime);
  f.mtime = time_of(sx.stx_mtime);
  f.atime = time_of(sx.stx_atime);
  f.nlink = sx.stx_nlink;
  f.size = sx.stx_size;
  f.perm = sx.stx_mode & 07777;
  f.uid = sx.stx_uid;
  f.gid = sx.stx_gid;
  // Attribute bits outside the mask are ones the file system does not report on, so they are
  // dropped before translation.
  f.flags = file_flags_from_attributes(sx.stx_attributes & sx.stx_attributes_mask);
  f.kind = kind_of(sx.stx_mode);
  return f;
}

}  // namespace

Status check_single_component(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return Error::message("pinned.bad_name", {{"name", std::string(name)}});
  return {};
}

Result<EntryFacts> stat_in_pinned_dir(int dir_fd, std::string_view name) {
  TRY(check_single_component(name));
  // statx needs a NUL at the end, which a view does not promise.
  std::string n(name);
  return query(dir_fd, n.c_str(), 0, name);
}

Result<EntryFacts> stat_path_nofollow(const std::filesystem::path& path) {
  return query(AT_FDCWD, path.c_str(), 0, path.string());
}

Result<EntryFacts> stat_pinned_fd(int fd) { return query(fd, "", AT_EMPTY_PATH, {}); }

}  // namespace quendral
