// Copying trees of files, folders and links, and whole folders through a
// temporary folder that takes the target's name only when complete.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/fs/copied_files.h"
#include "core/fs/copy_engine.h"
#include "core/fs/pinned_dir.h"
#include "core/platform/process_umask.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_folder_counter{0};

// A path below the staging folder as the user knows it: below the target.
std::string staged_as_target(const std::string& path, const fs::path& temp, const fs::path& target) {
  const std::string& prefix = temp.native();
  if (path.compare(0, prefix.size(), prefix) != 0) return path;
  if (path.size() != prefix.size() && path[prefix.size()] != '/') return path;
  return target.native() + path.substr(prefix.size());
}

// The error of a staged copy naming the target where it named the staging
// folder, which the user never chose and never sees.
Error named_for_target(Error e, const fs::path& temp, const fs::path& target) {
  if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os && !e.cause())
    return Error::os(e.os_code(), staged_as_target(e.detail(), temp, target));
  if (e.msg().key == "err.exists")
    if (const std::string* path = e.msg().arg("path")) return err_exists(staged_as_target(*path, temp, target));
  return e;
}
constexpr int kFolderAttempts = 9;


std::uint64_t clock_nanos() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() %
                                    1'000'000'000);
}

}  // namespace

Result<std::vector<std::string>> list_folder_names_at(int fd, const fs::path& folder) {
  const int own = ::dup(fd);
  if (own < 0) return Error::os(errno, folder.string());
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    const int err = errno;
    ::close(own);
    return Error::os(err, folder.string());
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (e == nullptr) {
      int err = errno;
      ::closedir(dir);
      if (err != 0) return Error::os(err, folder.string());
      break;
    }
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<std::string>> list_folder_names(const fs::path& folder) {
  PinnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Error::os(errno, folder.string());
  return list_folder_names_at(fd.get(), folder);
}

namespace {

// Makes (or takes) the folder `name` inside the open folder `parent_fd`
// and opens it without following a link: only a real folder is merged into,
// and a link or file standing there, or swapped in meanwhile, is refused.
// `wrote` becomes true when the folder was made.
Result<PinnedFd> open_merge_folder(int parent_fd, const std::string& name, const fs::path& shown, bool& wrote) {
  if (::mkdirat(parent_fd, name.c_str(), 0777) == 0)
    wrote = true;
  else if (errno != EEXIST)
    return Error::os(errno, shown.string());
  int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return err_exists(shown);
    return Error::os(errno, shown.string());
  }
  return PinnedFd(fd);
}

Status copy_entry_at(const CopySource& source, int dir_fd, const fs::path& shown, TargetFolder kind, bool& wrote);

// Copies the entries of the open source folder `from` (at `source`) into
// the open folder `into`. Each entry is read through the open folder by its
// name alone, so a link swapped in for a folder on the way is not followed.
// `wrote` becomes true once anything was written there.
Status merge_folder_at(int from, const fs::path& source, int into, const fs::path& shown, TargetFolder kind,
                       bool& wrote) {
  auto names = TRY(list_folder_names_at(from, source));
  for (const auto& name : names) {
    const fs::path entry = source / name;
    if (auto s = copy_entry_at(CopySource{from, name, entry}, into, shown / name, kind, wrote); !s) return s;
    wrote = true;
  }
  return {};
}

// One entry of a tree copy, read and written relative to its open folders.
Status copy_entry_at(const CopySource& source, int dir_fd, const fs::path& shown, TargetFolder kind, bool& wrote) {
  TRY(check_stop());
  struct stat st {};
  if (::fstatat(source.folder_fd, source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Error::os(errno, source.path.string());
  if (S_ISDIR(st.st_mode)) {
    PinnedFd from(::openat(source.folder_fd, source.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) return Error::os(errno, source.path.string());
    PinnedFd folder = TRY(open_merge_folder(dir_fd, source.name, shown, wrote));
    return merge_folder_at(from.get(), source.path, folder.get(), shown, kind, wrote);
  }
  if (S_ISREG(st.st_mode)) {
    TRY(copy_file_at(source, dir_fd, source.name, shown, kind));
    tell_file_copied();
    return {};
  }
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path text = fs::read_symlink(source.path, ec);
    if (ec) return Error::os(ec.value(), source.path.string());
    if (::symlinkat(text.c_str(), dir_fd, source.name.c_str()) != 0) return Error::os(errno, shown.string());
    tell_file_copied();
    return {};
  }
  return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.path.string()}}));
}

}  // namespace

Status copy_tree(const fs::path& source, const fs::path& target) {
  TRY(check_stop());
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return Error::os(errno, source.string());

  if (S_ISDIR(st.st_mode)) {
    // The target's parents are made as before; from the target folder down
    // every step goes through an open folder, never following a link, so a
    // link planted anywhere in the merge cannot carry the copy elsewhere.
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Error::os(ec.value(), parent.string());
    // The destination the user chose may itself be reached through a link;
    // the target's own name is not.
    fs::path name = target.filename();
    if (name.empty()) name = target.parent_path().filename();  // a trailing slash
    if (name.empty() || name == "." || name == "..") return Error::os(EINVAL, target.string());
    PinnedFd at(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return Error::os(errno, parent.string());
    PinnedFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) return Error::os(errno, source.string());
    bool wrote = false;
    PinnedFd folder = TRY(open_merge_folder(at.get(), name.native(), target, wrote));
    Status merged = merge_folder_at(from.get(), source, folder.get(), target, TargetFolder::Shared, wrote);
    if (merged || !wrote || merged.error().is_stopped()) return merged;
    // What was copied before the failure stays, beside what stood there:
    // the user is told, since it is not taken back.
    Error e = std::move(merged).error();
    const IoKind kind = io_kind_of(e);
    return fs_error(kind, Message("err.copy_partly", {error_arg("error", std::move(e)), {"to", target.string()}}));
  }
  // The file copy refuses an existing target itself, before any work.
  if (S_ISREG(st.st_mode)) return copy_file_data(source, target, false);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path text = fs::read_symlink(source, ec);
    if (ec) return Error::os(ec.value(), source.string());
    if (::symlink(text.c_str(), target.c_str()) != 0) return Error::os(errno, target.string());
    return {};
  }
  return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));
}

Status copy_folder_staged(const fs::path& source, const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  record_temp_folder(folder);

  // The folder is private while it fills; it gets the mode of any new folder
  // just before it takes its name.
  const long pid = static_cast<long>(::getpid());
  fs::path temp;
  bool made = false;
  for (int attempt = 0; attempt < kFolderAttempts && !made; ++attempt) {
    temp = folder / folder_temp_name(target.filename().native(), pid, g_folder_counter.fetch_add(1), clock_nanos());
    if (::mkdir(temp.c_str(), 0700) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      return Error::os(errno, target.string());
    }
  }
  if (!made) return Error::os(EEXIST, target.string());
  const mode_t folder_mode = 0777 & ~process_umask();

  Status result = [&]() -> Status {
    // The staging folder is private until it takes the target's name, so
    // what is copied into it is written under its own names.
    PinnedFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.get() < 0) return Error::os(errno, source.string());
    PinnedFd into(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (into.get() < 0) return Error::os(errno, temp.string());
    bool wrote = false;
    TRY(merge_folder_at(from.get(), source, into.get(), temp, TargetFolder::Private, wrote));
    if (::chmod(temp.c_str(), folder_mode) != 0) return Error::os(errno, temp.string());
    if (auto s = rename_no_replace(temp, target); !s) {
      if (io_kind_of(s.error()) == IoKind::AlreadyExists) return err_exists(target);
      return s;
    }
    return {};
  }();
  if (result) return result;
  Error error = named_for_target(std::move(result).error(), temp, target);

  struct stat st {};
  bool target_free = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
  if (stop_requested() && target_free) {
    ::chmod(temp.c_str(), folder_mode);
    if (rename_no_replace(temp, target)) return error;
  }
  std::error_code ec;
  fs::remove_all(temp, ec);
  return error;
}

}  // namespace quendral
