/*
 * Keeps backups of files in folders below the temporary directory, each marked as in use by a lock
 * on its ".lock" file. make_backup_folder comes first and puts the folder and its lock descriptor
 * in the registry; keep_backup then links or copies files into a folder, and
 * release_replace_backup gives up the lock. sweep_replace_backups removes old folders of other
 * processes whose lock is free. is_program_work_name knows such folders, and other work files, by
 * name.
 */
#include "core/fs/replace_backups.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "quendral-replace-";
constexpr int kAttempts = 16;
constexpr std::int64_t kLeftoverAge = 600;

struct Registry {
  std::mutex lock;
  std::vector<std::pair<fs::path, int>> folders;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives until the process ends, locks with it
  return *r;
}

// When getrandom has nothing to give without waiting, the clock, a stack address, the counter and
// the process id are mixed instead. Digits are filled from the right, so 0x1f gives fourteen zeros
// and "1f".
std::string sixteen_hex_digits(std::uint64_t counter) {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    int local = 0;
    value = static_cast<std::uint64_t>(now) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(&local) ^
            (counter << 32) ^ static_cast<std::uint64_t>(::getpid());
  }
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return out;
}

std::int64_t now_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return s.count() < 0 ? 0 : s.count();
}

// An age of exactly 600 seconds is not yet old, 601 is; a time in the future gives a negative age
// and is not old either.
bool older_than_leftover_age(const struct stat& st) { return now_seconds() - st.st_mtim.tv_sec > kLeftoverAge; }

void remove_whole(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace

// Making and sweeping both ask here, so a sweep does not find folders made under another TMPDIR.
fs::path replace_backup_parent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return fs::path(tmp);
  return fs::path("/tmp");
}

Result<fs::path> make_backup_folder() {
  static std::atomic<std::uint64_t> counter{0};
  const fs::path parent = replace_backup_parent();
  const std::string stem = std::string(kPrefix) + std::to_string(::getpid()) + "-";
  int last = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path folder = parent / (stem + sixteen_hex_digits(counter.fetch_add(1)));
    // mkdir refuses an existing name, so success means the folder was made by this call. A failure
    // leads to a fresh name, up to 16 tries, and the last error is reported.
    if (::mkdir(folder.c_str(), 0700) != 0) {
      last = errno;
      continue;
    }
    const fs::path lock_path = folder / ".lock";
    int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Error::os(errno, lock_path.native());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd);
      return Error::os(err, lock_path.native());
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The descriptor stays open on purpose: closing it would drop the lock and let another
    // process's sweep take the folder once it is old enough.
    r.folders.emplace_back(folder, fd);
    return folder;
  }
  return Error::os(last, parent.native());
}

namespace {

Status write_all_bytes(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status copy_backup(std::string_view bytes, int folder_fd, const std::string& name) {
  int fd = ::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::os(errno);
  Status written = write_all_bytes(fd, bytes);
  // Some file systems report a failed write only at close, so that counts too, without hiding an
  // earlier error. A partial copy is removed.
  if (::close(fd) != 0 && errno != EINTR && written) written = Error::os(errno);
  if (!written) ::unlinkat(folder_fd, name.c_str(), 0);
  return written;
}

}  // namespace

// A link shares the inode with the file, so it keeps the old content only while the file is
// replaced rather than written into; a copy, made from the given bytes, does not depend on that.
Result<BackupWay> keep_backup(int fd, std::uint64_t file_dev, std::string_view bytes, int folder_fd,
                              std::uint64_t folder_dev, const std::string& name) {
  if (file_dev == folder_dev) {
    // The descriptor itself names exactly the file that was read, whatever
    // has happened to its name since. Linking it by the descriptor alone
    // needs a newer system or the right to search any folder; where that
    // is refused once, the descriptor's link in /proc serves from then on,
    // at the price of a lookup through /proc.
    static std::atomic<bool> by_descriptor{true};
    if (by_descriptor.load(std::memory_order_relaxed)) {
      if (::linkat(fd, "", folder_fd, name.c_str(), AT_EMPTY_PATH) == 0) return BackupWay::linked;
      // The name is taken, so the other ways would fail on it too.
      if (errno == EEXIST) return Error::os(errno);
      if (errno == ENOENT || errno == EINVAL) by_descriptor.store(false, std::memory_order_relaxed);
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // Without AT_SYMLINK_FOLLOW the call would try to link the /proc entry itself instead of the
    // file behind it.
    if (::linkat(AT_FDCWD, self, folder_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return BackupWay::linked;
    if (errno == EEXIST) return Error::os(errno);
    // No /proc, another mount of the same disk, a file system without
    // links: a copy serves.
  }
  TRY(copy_backup(bytes, folder_fd, name));
  return BackupWay::copied;
}

// Drops the lock but leaves the folder on disk. Paths are compared after normalising, which keeps
// a trailing slash, so pass the path in the form make_backup_folder gave it.
void release_replace_backup(const fs::path& folder) {
  const fs::path wanted = folder.lexically_normal();
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto it = r.folders.begin(); it != r.folders.end();) {
    if (it->first.lexically_normal() == wanted) {
      ::close(it->second);
      it = r.folders.erase(it);
    } else {
      ++it;
    }
  }
}

void sweep_replace_backups() {
  const fs::path parent = replace_backup_parent();
  struct stat top {};
  if (::stat(parent.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return;
  const bool sticky = (top.st_mode & S_ISVTX) != 0;
  const bool private_to_owner = (top.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  // Where others may write and the folder is not sticky, another user could rename an entry
  // between the checks and the removal, so nothing is swept.
  if (!sticky && !private_to_owner) return;
  const std::string own = std::string(kPrefix) + std::to_string(::getpid()) + "-";
  std::error_code ec;
  fs::directory_iterator it(parent, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().native();
    // The dash after the process id keeps process 12 from taking the folders of process 123 for
    // its own.
    if (name.size() < kPrefix.size() || !name.starts_with(kPrefix) || name.starts_with(own)) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const fs::path lock_path = entry.path() / ".lock";
    // The lock is opened only to be taken, never read.
    auto lock = open_regular(lock_path.native(), RegularFileLinks::Refuse);
    if (lock) {
      struct stat lock_st {};
      // Age alone is not enough: while the maker still holds its lock, flock fails at once and the
      // folder stays.
      if (::fstat(lock->fd(), &lock_st) == 0 && older_than_leftover_age(lock_st) &&
          ::flock(lock->fd(), LOCK_EX | LOCK_NB) == 0)
        remove_whole(entry.path());
    } else if (older_than_leftover_age(st)) {
      // Without a lock file that opens, the folder's own age decides, which spares one whose maker
      // is still between mkdir and creating the lock.
      remove_whole(entry.path());
    }
  }
}

// "quendral-replace-4711-0123456789abcdef" is accepted; a missing process id, 15 hex digits or
// capital ones are refused. ".a.quendral-7.tmp" fits the second form.
bool is_program_work_name(std::string_view name) {
  if (name.starts_with(".quendral-sync-")) return true;
  if (name.starts_with(".") && name.ends_with(".tmp") && name.find(".quendral-") != std::string_view::npos) return true;
  if (!name.starts_with(kPrefix)) return false;
  std::string_view rest = name.substr(kPrefix.size());
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  std::string_view hex = rest.substr(dash + 1);
  if (hex.size() != 16) return false;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace quendral
