/*
 * Carries out single steps of a sync on folders held open as descriptors, naming entries by one
 * component relative to them, so a path renamed meanwhile can't redirect a step. Steps on existing
 * entries compare what they find with the identity the caller recorded earlier, and report a
 * change instead of going on. Creating and renaming refuse a name that is taken. Where looking and
 * acting can't be one system call, several steps look again afterwards and undo or refuse the
 * result.
 */
#include "core/fs/sync_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/try.h"

namespace quendral {
namespace {

// O_NOFOLLOW refuses a link as the last component, O_DIRECTORY anything that is no folder, and
// O_CLOEXEC keeps the descriptor from programs started later.
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr std::size_t kLinkBuffer = 4096;

Error taken() { return Error::message("sync.taken"); }
Error link_refused() { return Error::message("pinned.link"); }

Result<PinnedFd> open_folder_at(int parent, const std::string& name) {
  PinnedFd fd(::openat(parent, name.c_str(), kFolderOpenFlags));
  if (fd.get() >= 0) return fd;
  // Saved at once, since the fstatat below may overwrite errno. With these flags a link can be
  // reported as ENOTDIR instead of ELOOP, so that case is looked at again to give the link error.
  const int err = errno;
  if (err == ELOOP) return link_refused();
  struct stat st {};
  if (err == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return link_refused();
  return Error::os(err);
}

bool same_content_marks(const EntryFacts& now, const EntryFacts& expected) {
  if (!now.id.same_object(expected.id) || now.kind != expected.kind) return false;
  // A folder's size and time change whenever entries are added or removed in it, so for a folder
  // identity and kind are enough.
  if (now.kind == EntryKind::Folder) return true;
  return now.size == expected.size && now.mtime == expected.mtime;
}

// A rename that never replaces: the kernel's own refusal where the file
// system has it, a look and a rename where it has not.
Status rename_refusing_taken(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EEXIST) return taken();
  // EINVAL can mean that the file system doesn't know the flag, ENOSYS that the kernel lacks the
  // call. Other errors are final and don't lead to the plain rename.
  if (err != EINVAL && err != ENOSYS) return Error::os(err);
  struct stat st {};
  // The link itself is examined, so even a link that points nowhere counts as a taken name.
  if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return taken();
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return Error::os(errno);
  return {};
}

}  // namespace

Result<PinnedFd> pin_root_dir(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  // Links in the given path are resolved first, so a root reached through a link is accepted. The
  // open then refuses a link that has taken the resolved folder's place since.
  if (::realpath(path.c_str(), resolved) == nullptr) return Error::os(errno);
  PinnedFd fd(::open(resolved, kFolderOpenFlags));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ELOOP) return link_refused();
    return Error::os(err);
  }
  return fd;
}

Result<PinnedFd> open_child_dir_pinned(int parent, std::string_view name, const EntryIdentity& expected,
                                       bool identity_only) {
  TRY(check_single_component(name));
  PinnedFd fd = TRY(open_folder_at(parent, std::string(name)));
  // The facts come from the open descriptor, not from the name, so what is compared is the very
  // folder that is returned. identity_only leaves out the ctime, which changes when entries are
  // added or removed in the folder.
  EntryFacts facts = TRY(stat_pinned_fd(fd.get()));
  if (facts.kind != EntryKind::Folder || !facts.id.same_object(expected)) return pinned_changed_error();
  if (!identity_only && !(facts.id.ctime == expected.ctime)) return pinned_changed_error();
  return fd;
}

Result<std::vector<std::string>> read_dir_names(int dir) {
  // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
  // stays open. Both share one read position, hence the rewind: without it a second listing would
  // start where the first ended.
  int dup = ::fcntl(dir, F_DUPFD_CLOEXEC, 3);
  if (dup < 0) return Error::os(errno);
  DIR* stream = ::fdopendir(dup);
  if (stream == nullptr) {
    const int err = errno;
    ::close(dup);
    return Error::os(err);
  }
  ::rewinddir(stream);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    struct dirent* d = ::readdir(stream);
    if (d == nullptr) {
      const int err = errno;
      ::closedir(stream);
      if (err != 0) return Error::os(err);
      break;
    }
    std::string_view n = d->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<PinnedFd> make_private_dir(int parent, std::string_view name_view) {
  TRY(check_single_component(name_view));
  const std::string name(name_view);
  if (::mkdirat(parent, name.c_str(), 0700) != 0) {
    if (errno == EEXIST) return taken();
    return Error::os(errno);
  }
  // Creating and opening are two steps, so the opened folder must prove to be ours and empty. The
  // lambda catches the early returns of TRY, so each failure passes through the clean-up below,
  // where AT_REMOVEDIR can't remove a folder with contents.
  auto opened = [&]() -> Result<PinnedFd> {
    PinnedFd fd = TRY(open_folder_at(parent, name));
    EntryFacts facts = TRY(stat_pinned_fd(fd.get()));
    if (facts.kind != EntryKind::Folder || facts.uid != ::geteuid()) return pinned_changed_error();
    auto names = TRY(read_dir_names(fd.get()));
    if (!names.empty()) return pinned_changed_error();
    return fd;
  }();
  if (!opened) {
    // Something swapped in: take away only an empty folder of ours.
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
  return opened;
}

Result<EntryFacts> make_link_checked(int dir, std::string_view name_view, std::string_view target) {
  TRY(check_single_component(name_view));
  // The system call takes a C string, so a target with a zero byte in it would silently be cut
  // there.
  if (target.find('\0') != std::string_view::npos) return Error::os(EINVAL);
  const std::string name(name_view);
  const std::string to(target);
  if (::symlinkat(to.c_str(), dir, name.c_str()) != 0) {
    if (errno == EEXIST) return taken();
    return Error::os(errno);
  }
  EntryFacts facts = TRY(stat_in_pinned_dir(dir, name));
  if (facts.kind != EntryKind::Link || facts.uid != ::geteuid()) return pinned_changed_error();
  return facts;
}

Result<std::string> read_link_checked(int dir, std::string_view name_view, const EntryIdentity& expected) {
  const std::string name(name_view);
  EntryFacts before = TRY(stat_in_pinned_dir(dir, name));
  if (before.kind != EntryKind::Link || !(before.id == expected)) return pinned_changed_error();
  char buffer[kLinkBuffer];
  ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
  if (n < 0) return Error::os(errno);
  // readlinkat cuts a long target without an error, so a full buffer may hold only its beginning.
  // The longest target accepted is 4095 bytes.
  if (static_cast<std::size_t>(n) >= kLinkBuffer) return Error::os(EINVAL);
  // The second look ties the text to the expected link: had the name been given to another one
  // during the read, the identity would differ.
  EntryFacts after = TRY(stat_in_pinned_dir(dir, name));
  if (!(after.id == expected)) return pinned_changed_error();
  return std::string(buffer, static_cast<std::size_t>(n));
}

Status rename_if_free(int from_dir, std::string_view from, int to_dir, std::string_view to) {
  TRY(check_single_component(from));
  TRY(check_single_component(to));
  return rename_refusing_taken(from_dir, std::string(from), to_dir, std::string(to));
}

Status sync_place_entry(int from_dir, std::string_view from_view, const EntryIdentity& expected, bool identity_only,
                        int to_dir, std::string_view to_view) {
  TRY(check_single_component(from_view));
  TRY(check_single_component(to_view));
  const std::string from(from_view), to(to_view);
  EntryFacts seen = TRY(stat_in_pinned_dir(from_dir, from));
  if (!seen.id.same_object(expected)) return pinned_changed_error();
  if (!identity_only && !(seen.id.ctime == expected.ctime)) return pinned_changed_error();
  TRY(rename_refusing_taken(from_dir, from, to_dir, to));
  auto there = stat_in_pinned_dir(to_dir, to);
  // Only the object is compared here, not its ctime, because the rename itself may change that.
  if (!there || !there->id.same_object(seen.id)) {
    // Something was swapped in between the look and the rename: back it goes.
    (void)rename_refusing_taken(to_dir, to, from_dir, from);
    return pinned_changed_error();
  }
  return {};
}

Status remove_pinned_entry(int dir, std::string_view name_view, const EntryFacts& expected) {
  TRY(check_single_component(name_view));
  const std::string name(name_view);
  EntryFacts now = TRY(stat_in_pinned_dir(dir, name));
  if (!same_content_marks(now, expected)) return pinned_changed_error();
  // A folder is removed only when it is empty; one with contents comes back as a system error and
  // stays.
  const int flags = now.kind == EntryKind::Folder ? AT_REMOVEDIR : 0;
  if (::unlinkat(dir, name.c_str(), flags) != 0) return Error::os(errno);
  return {};
}

// False also covers the cases where the parent can't be opened or examined, so only true is a
// definite answer: the folder now has another parent.
bool folder_moved_away(int dir, int expected_parent) {
  PinnedFd up(::openat(dir, "..", kFolderOpenFlags));
  if (up.get() < 0) return false;
  auto now = stat_pinned_fd(up.get());
  auto expected = stat_pinned_fd(expected_parent);
  if (!now || !expected) return false;
  return !now->id.same_object(expected->id);
}

}  // namespace quendral
