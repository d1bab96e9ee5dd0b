/*
 * Moves a found file into the quarantine folder and gives up when it is no longer the one that was
 * looked at. quarantine_file opens the parent folder, then the file by name within it, and
 * compares identities on the open descriptor. After that it cuts the mode to 0400, tries a rename
 * that does not replace, and turns to copy_across when the rename answers EXDEV. When the move
 * itself fails, it tries to put the old mode back. append_log writes its line once the file is in
 * place.
 */
#include "core/fs/quarantine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "core/platform/dates_labels.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it at the end of the scope; -1 stands for none, so the result of
// a failed open can be put in and tested with get().
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

QuarantineFailure changed() { return {QuarantineRefusal::Changed, std::nullopt}; }
QuarantineFailure other(int err, const fs::path& path) { return {QuarantineRefusal::Other, Error::os(err, path.string())}; }

// The folder of `path`, opened, and its last component; none when the path
// has no folder or its last component is no plain name.
std::optional<std::pair<int, std::string>> open_parent_folder(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The open descriptor passes to the caller, who must close it.
  return std::make_pair(fd, name);
}

// Returns a descriptor the caller owns and fills st, or gives -1 with errno set: EINVAL for
// something that is not a regular file or for an error without a system code.
int open_regular_file_at(int folder, const std::string& name, struct stat& st) {
  Result<RegularFile> file = open_regular_at(folder, name, RegularFileLinks::Refuse, st);
  if (!file) {
    const int code = file.error().os_code();
    errno = is_not_regular_file(file.error()) || code == 0 ? EINVAL : code;
    return -1;
  }
  return std::move(*file).into_fd().release();
}

bool copy_whole(int in, int out) {
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// The change time is compared too, so even a chmod or a new link since the first look counts as a
// change.
bool same_file_still(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The other file system's way: a copy made under a name nobody has, checked
// against the source, which only then goes.
std::optional<QuarantineFailure> copy_across(int file, const struct stat& copied, int from, const std::string& from_name,
                                             const fs::path& target) {
  // O_EXCL turns a taken name into EEXIST, which quarantine_file reads as a sign to try the next
  // number.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return other(errno, target);
  Fd held(out);
  // The failure passed in is built before the unlink runs, so it keeps the errno of the call that
  // failed.
  auto undo = [&](QuarantineFailure f) {
    ::unlink(target.c_str());
    return f;
  };
  if (::lseek(file, 0, SEEK_SET) != 0 || !copy_whole(file, out)) return undo(other(errno, target));
  struct stat again {};
  // Opened again by name: this catches both a source written to during the copy and another file
  // put under its name.
  Fd reopened(open_regular_file_at(from, from_name, again));
  if (reopened.get() < 0 || !same_file_still(again, copied)) return undo(changed());
  if (::fchmod(out, 0400) != 0) return undo(other(errno, target));
  if (::unlinkat(from, from_name.c_str(), 0) != 0) return undo(other(errno, target));
  return std::nullopt;
}

// Best effort: the file has already moved, so a log that cannot be opened or written does not turn
// the result into a failure.
void append_log(const fs::path& folder, std::uint64_t seconds, const std::string& signature, const fs::path& from,
                const fs::path& to) {
  const int fd = ::open((folder / "quarantine.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string line =
      format_date_time_minutes(seconds) + "\t" + signature + "\t" + from.string() + "\t" + to.string() + "\n";
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

// The values are given by position and must keep the order of the fields in FileIdentity.
FileIdentity file_identity(const struct stat& st) {
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec,
          static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size)};
}

std::optional<fs::path> quarantine_dir() {
  std::optional<fs::path> data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "quarantine";
}

bool is_still_the_file_found(const fs::path& path, const FileIdentity& identity) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && file_identity(st) == identity;
}

std::variant<fs::path, QuarantineFailure> quarantine_file(const fs::path& path, const FileIdentity& identity,
                                                          const std::string& signature, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return other(ec.value(), folder);
  auto parent = open_parent_folder(path);
  if (!parent) return other(EINVAL, path);
  Fd from(parent->first);
  const std::string& from_name = parent->second;
  Fd to(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (to.get() < 0) return other(errno, folder);
  struct stat st {};
  Fd file(open_regular_file_at(from.get(), from_name, st));
  // The identity is read from the open descriptor, so the mode change below hits this same file
  // whatever happens to its name. A file that cannot be opened counts as changed as well.
  if (file.get() < 0 || file_identity(st) != identity) return changed();
  // Kept so that a failed move can give the file its old mode back.
  const mode_t mode = st.st_mode & 07777;
  if (::fchmod(file.get(), 0400) != 0) {
    if (errno == EPERM) return QuarantineFailure{QuarantineRefusal::NotYours, std::nullopt};
    return other(errno, path);
  }
  // The copy across file systems is checked against the file as it is now,
  // its mode just changed.
  if (::fstat(file.get(), &st) != 0) return other(errno, path);
  const std::time_t now = std::time(nullptr);
  const std::uint64_t seconds = now > 0 ? static_cast<std::uint64_t>(now) : 0;
  const std::string stamp = std::to_string(seconds);
  // The rename never replaces: a name taken meanwhile moves on to the next.
  for (std::uint64_t n = 1;; ++n) {
    // In second 1700000000 the file "a.exe" first tries "1700000000-a.exe", then
    // "1700000000-2-a.exe".
    const std::string name = n == 1 ? stamp + "-" + from_name : stamp + "-" + std::to_string(n) + "-" + from_name;
    if (::renameat2(from.get(), from_name.c_str(), to.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
      struct stat moved {};
      Fd check(open_regular_file_at(to.get(), name, moved));
      // The rename went by name, which may have come to mean another file since the open. Device
      // and inode settle that; the change time is no help, as a rename may update it. A stranger
      // is moved back if its old name is still free.
      if (check.get() < 0 || moved.st_dev != st.st_dev || moved.st_ino != st.st_ino) {
        ::renameat2(to.get(), name.c_str(), from.get(), from_name.c_str(), RENAME_NOREPLACE);
        ::fchmod(file.get(), mode);
        return changed();
      }
      append_log(folder, seconds, signature, path, folder / name);
      return folder / name;
    }
    if (errno == EEXIST) continue;
    if (errno == EXDEV) {
      // renameat2 answers EXDEV before it looks at the name: the copy takes
      // the first free one itself.
      const fs::path target = folder / name;
      std::optional<QuarantineFailure> failed = copy_across(file.get(), st, from.get(), from_name, target);
      if (failed && failed->error && failed->error->os_code() == EEXIST) continue;
      if (failed) {
        ::fchmod(file.get(), mode);
        return *failed;
      }
      append_log(folder, seconds, signature, path, target);
      return target;
    }
    const int err = errno;
    ::fchmod(file.get(), mode);
    return other(err, path);
  }
}

}  // namespace quendral
