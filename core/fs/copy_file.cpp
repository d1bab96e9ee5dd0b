// One file's bytes into a new file, the temporary names, the no-replace
// rename and the errors shared by the copy engine.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr int kTempAttempts = 9;

void remove_quietly(const fs::path& p) { ::unlink(p.c_str()); }

Status os_error(const fs::path& p) { return Error::os(errno, p.string()); }

// Writes all of `size` bytes at `offset`, repeating short and interrupted writes.
bool write_all_at(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Whether the kernel's in-place copy refused this pair of files (rather
// than failing on the data): the copy then goes through the buffer.
bool kernel_copy_refused(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == EPERM ||
         error == ETXTBSY;
}

// The buffer of the copies that go through memory, one per thread and never
// cleared: each copy overwrites what it reads.
constexpr std::size_t kWholeBuffer = 128 * 1024;
char* whole_buffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kWholeBuffer]);
  return buffer.get();
}

// The whole file in one go, no stop check: a clone where the file system
// shares blocks, else the kernel's in-place copy, else reads and writes.
// Every call names its offsets, so the descriptors' own positions are left
// as they were.
bool copy_whole(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0) return true;
  off_t done = 0;
  for (;;) {
    off_t from = done;
    ssize_t n = ::copy_file_range(in, &from, out, &done, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (kernel_copy_refused(errno)) break;
    return false;
  }
  // The kernel copy refused: the rest goes through the buffer.
  char* buf = whole_buffer();
  for (;;) {
    ssize_t n = ::pread(in, buf, kWholeBuffer, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!write_all_at(out, buf, static_cast<std::size_t>(n), done)) return false;
    done += n;
  }
}

bool all_zero(const char* p, std::size_t n) {
  if (n == 0) return true;
  return p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
}

// The most one call of the kernel's copy is given, and so the most copied
// between two stop checks.
constexpr std::size_t kCopyRun = 8 * 1024 * 1024;

// Whether the `size` bytes of the source at `at` hold only zeros. Called on
// what the kernel's copy has just read, so the bytes come from memory; the
// first 4 KiB settle it for any chunk that holds data.
Result<bool> chunk_is_zero(int in, char* buf, off_t at, std::size_t size) {
  std::size_t seen = 0;
  std::size_t step = std::min<std::size_t>(4096, size);
  while (seen < size) {
    ssize_t n = ::pread(in, buf, step, at + static_cast<off_t>(seen));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    if (n == 0) return false;  // the source shrank: keep what was copied
    if (!all_zero(buf, static_cast<std::size_t>(n))) return false;
    seen += static_cast<std::size_t>(n);
    step = std::min(kCopyChunk, size - seen);
  }
  return true;
}

// The chunk loop of a large file. The kernel is asked once per extent where
// the source's data lies (SEEK_DATA, SEEK_HOLE), unless the source's blocks
// cover its length; holes are skipped. Inside an extent the data goes to
// the kernel's in-place copy in runs of up to 8 MiB, which spares the trip
// through the buffer; a 1 MiB chunk of a run that turns out to hold only
// zeros is then cut out of the copy again, so that it stays a hole. Where
// the kernel cannot copy, chunks go through the buffer and all-zero ones are
// skipped. With `flushing` (the copy will be flushed before it takes its
// name) the disk starts writing each run at once, so that the flush has
// little left to do, and the buffer's writes go to blocks reserved for the
// whole extent first (a skipped chunk of zeros is cut out of them again).
// A stop is checked before every run. The length is set at the end, so a
// trailing hole counts.
Status copy_chunks(int in, int out, const fs::path& source, const fs::path& target, bool flushing) {
  if (::ioctl(out, FICLONE, in) == 0) return {};
  struct stat st {};
  if (::fstat(in, &st) != 0) return os_error(source);
  const off_t size = st.st_size;
  std::unique_ptr<char[]> buf(new char[kCopyChunk]());
  bool kernel_copy = true;
  // The file system answers SEEK_DATA and SEEK_HOLE. A source whose blocks
  // cover its whole length has no hole to look for, and the walk the
  // question costs (the whole file's pages on tmpfs) is spared.
  bool holes_known = static_cast<std::uint64_t>(st.st_blocks) * 512 < static_cast<std::uint64_t>(size);
  bool can_punch = true;    // the target's file system can cut holes
  bool can_reserve = flushing;  // blocks are reserved ahead for the buffer's writes
  off_t reserved = 0;           // how far they were
  off_t pos = 0;
  off_t written = 0;    // how far the disk was asked to write
  off_t length = size;  // the copy's length: the source's, unless it ends early
  while (pos < length) {
    TRY(check_stop());
    // The extent of data that starts at or after `pos`.
    off_t data = pos;
    off_t extent_end = size;
    if (holes_known) {
      data = ::lseek(in, pos, SEEK_DATA);
      if (data < 0 && errno == ENXIO) break;  // only a hole from here on
      if (data < 0) {
        holes_known = false;
        data = pos;
      } else {
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        extent_end = hole < 0 ? size : std::min<off_t>(hole, size);
      }
    }
    pos = data;
    extent_end = std::min(extent_end, length);
    while (pos < extent_end && pos < length) {
      TRY(check_stop());
      if (kernel_copy) {
        const off_t run_end = std::min<off_t>(pos + static_cast<off_t>(kCopyRun), extent_end);
        off_t from = pos;
        off_t to = pos;
        bool ended = false;
        while (from < run_end) {
          ssize_t n = ::copy_file_range(in, &from, out, &to, static_cast<std::size_t>(run_end - from), 0);
          if (n > 0) continue;
          if (n == 0) {  // the source ended early
            ended = true;
            break;
          }
          if (errno == EINTR) continue;
          if (!kernel_copy_refused(errno)) return os_error(target);
          kernel_copy = false;  // the rest of the file goes through the buffer
          break;
        }
        // Whole chunks of zeros in what was copied become holes again.
        for (off_t at = pos; can_punch && at + static_cast<off_t>(kCopyChunk) <= from;
             at += static_cast<off_t>(kCopyChunk)) {
          auto zero = chunk_is_zero(in, buf.get(), at, kCopyChunk);
          if (!zero) return Error::os(zero.error().os_code(), source.string());
          if (*zero && ::fallocate(out, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at,
                                   static_cast<off_t>(kCopyChunk)) != 0)
            can_punch = false;
        }
        pos = from;
        if (ended) {
          length = pos;
          break;
        }
      } else {
        // A copy that goes to the disk at once has the blocks of each extent
        // reserved before its first write, so that the writes need not
        // reserve them page by page. The reservation lengthens the copy to
        // the extent's end at once: a hole can be cut only inside its length.
        if (can_reserve && reserved < extent_end) {
          if (::fallocate(out, 0, pos, extent_end - pos) == 0)
            reserved = extent_end;
          else
            can_reserve = false;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kCopyChunk), extent_end - pos));
        ssize_t n = ::pread(in, buf.get(), want, pos);
        if (n < 0) {
          if (errno == EINTR) continue;
          return os_error(source);
        }
        if (n == 0) {  // the source ended early
          length = pos;
          break;
        }
        if (!all_zero(buf.get(), static_cast<std::size_t>(n))) {
          if (!write_all_at(out, buf.get(), static_cast<std::size_t>(n), pos)) return os_error(target);
        } else if (pos < reserved && can_punch &&
                   ::fallocate(out, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, pos, n) != 0) {
          can_punch = false;  // a chunk of zeros skipped stays reserved, and reads as zeros
        }
        pos += n;
      }
      if (flushing && pos - written >= static_cast<off_t>(kCopyRun)) {
        ::sync_file_range(out, written, pos - written, SYNC_FILE_RANGE_WRITE);
        written = pos;
      }
    }
  }
  if (::ftruncate(out, length) != 0) return os_error(target);
  return {};
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { close(); }
  int close() {
    int rc = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return rc;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

}  // namespace

Error fs_error(IoKind kind, Message message) { return Error::io(kind, std::move(message)); }

Error err_exists(const fs::path& path) {
  return fs_error(IoKind::AlreadyExists, Message("err.exists", {{"path", path.string()}}));
}

IoKind io_kind_of(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() != ErrorKind::Io) continue;
    if (e->io_kind() != IoKind::Os) return e->io_kind();
    switch (e->os_code()) {
      case ENOENT:
        return IoKind::NotFound;
      case EEXIST:
        return IoKind::AlreadyExists;
      case EINVAL:
        return IoKind::InvalidInput;
      default:
        return IoKind::Os;
    }
  }
  return IoKind::Other;
}

namespace {

// A rename refused for want of a right names the side that refuses it: the
// source's folder when that cannot be written (a move out of a read-only
// folder), else the target.
Status refused_rename(const fs::path& from, const fs::path& to) {
  const int err = errno;
  if (err == EACCES || err == EPERM || err == EROFS) {
    fs::path folder = from.parent_path();
    if (folder.empty()) folder = ".";
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) return Error::os(err, from.string());
  }
  return Error::os(err, to.string());
}

}  // namespace

Status rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return refused_rename(from, to);
  // The file system cannot refuse an occupied name in the rename itself.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return os_error(from);
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return os_error(to);
    ::unlink(from.c_str());
    return {};
  }
  if (::lstat(to.c_str(), &st) == 0) return Error::os(EEXIST, to.string());
  if (::rename(from.c_str(), to.c_str()) != 0) return refused_rename(from, to);
  return {};
}

namespace {

// Where a new file goes, relative to `at`: its folder and its own name
// (for AT_FDCWD the folder's path and the file's; for an open folder "."
// and the bare name). Errors name `shown`.
struct NewFilePlace {
  int at;
  const char* folder;
  const char* name;
  const fs::path& shown;
};

// A file copied whole is written into an unnamed file in the target's
// folder and given its name only when complete: one change to the folder
// instead of a temporary name and a rename, nothing to clean up after a
// crash, and an occupied name still refused. None when the file system or
// the system cannot do this, so that the caller takes the temporary name.
std::optional<Status> copy_into_unnamed_file(int in, const struct stat& src, const NewFilePlace& place, bool sync) {
  Fd out(::openat(place.at, place.folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (out.fd < 0) return std::nullopt;
  if (!copy_whole(in, out.fd)) return os_error(place.shown);
  const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  if (::fchmod(out.fd, src.st_mode & 07777) != 0) return os_error(place.shown);
  if (::futimens(out.fd, times) != 0) return os_error(place.shown);
  if (sync) {
    while (::fsync(out.fd) != 0) {
      if (errno != EINTR) return os_error(place.shown);
    }
  }
  // The link refuses an occupied name, a symbolic link there included.
  const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
  if (::linkat(AT_FDCWD, self.c_str(), place.at, place.name, AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return err_exists(place.shown);
    // No /proc here, or a file system that cannot link such a file: the
    // caller's own way copies again and reports its errors.
    return std::nullopt;
  }
  if (sync) {
    Fd d(::openat(place.at, place.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
  }
  return Status{};
}

}  // namespace

// Errors name the target or the source, never the hidden temporary file the
// bytes go to first: that name means nothing to the user.
Status copy_file_data(const fs::path& source, const fs::path& target, bool sync) {
  struct stat src {};
  if (::stat(source.c_str(), &src) != 0) return os_error(source);
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return err_exists(target);
  if (S_ISDIR(src.st_mode)) return Error::os(EISDIR, source.string());
  if (!S_ISREG(src.st_mode)) return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));

  // A pipe swapped in since the check cannot hang the open, and what was
  // opened is checked again.
  auto opened = open_regular_at(AT_FDCWD, source.string(), RegularFileLinks::Follow, src);
  if (!opened) {
    if (is_not_regular_file(opened.error()))
      return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));
    return Error::os(opened.error().os_code(), source.string());
  }
  Fd in(std::move(*opened).into_fd().release());

  fs::path folder = target.parent_path();
  record_temp_folder(folder.empty() ? fs::path(".") : folder);
  if (static_cast<std::uint64_t>(src.st_size) <= kWholeCopyLimit) {
    const NewFilePlace place{AT_FDCWD, folder.empty() ? "." : folder.c_str(), target.c_str(), target};
    if (std::optional<Status> done = copy_into_unnamed_file(in.fd, src, place, sync)) return *done;
  }
  fs::path temp;
  int out_fd = -1;
  // Exclusive and without following links: a link planted at the name can
  // never redirect the write; a taken name moves on to the next counter.
  for (int attempt = 0; attempt < kTempAttempts && out_fd < 0; ++attempt) {
    temp = folder / next_file_temp_name(target.filename().native());
    out_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (out_fd < 0 && errno != EEXIST) return os_error(target);
  }
  if (out_fd < 0) return os_error(target);
  Fd out(out_fd);

  auto fail = [&](Status s) {
    out.close();
    remove_quietly(temp);
    return s;
  };

  mode_t mode;
  if (static_cast<std::uint64_t>(src.st_size) <= kWholeCopyLimit) {
    if (!copy_whole(in.fd, out.fd)) return fail(os_error(target));
    mode = src.st_mode & 07777;
  } else {
    if (auto s = copy_chunks(in.fd, out.fd, source, target, sync); !s) return fail(std::move(s));
    mode = src.st_mode & 0777;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  if (::fchmod(out.fd, mode) != 0) return fail(os_error(target));
  if (::futimens(out.fd, times) != 0) return fail(os_error(target));
  if (sync) {
    while (::fsync(out.fd) != 0) {
      if (errno != EINTR) return fail(os_error(target));
    }
  }
  if (out.close() != 0 && errno != EINTR) return fail(os_error(target));

  if (auto s = rename_no_replace(temp, target); !s) {
    remove_quietly(temp);
    if (io_kind_of(s.error()) == IoKind::AlreadyExists) return err_exists(target);
    const Error& e = s.error();
    if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os) return Error::os(e.os_code(), target.string());
    return s;
  }
  if (sync) {
    // The new name itself reaches the disk too: a move removes the source
    // next, and a crash must not leave the data only under a temporary name.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
  }
  return {};
}

Status copy_file_at(const CopySource& source, int dir_fd, const std::string& name, const fs::path& shown,
                    TargetFolder folder) {
  // A private folder refuses a taken name in the exclusive create below.
  struct stat st {};
  if (folder == TargetFolder::Shared && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return err_exists(shown);
  // The source was examined without following a link: a link swapped in
  // since is not followed now either.
  struct stat src {};
  auto opened = open_regular_at(source.folder_fd, source.name, RegularFileLinks::Refuse, src);
  if (!opened) {
    if (is_not_regular_file(opened.error()))
      return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.path.string()}}));
    return Error::os(opened.error().os_code(), source.path.string());
  }
  Fd in(std::move(*opened).into_fd().release());
  const bool whole = static_cast<std::uint64_t>(src.st_size) <= kWholeCopyLimit;

  // In a folder nobody sees yet, a file copied in one go needs no name of
  // its own first: the folder takes its final name only when complete. In
  // one that others see it goes into an unnamed file, as copy_file_data's.
  const bool direct = folder == TargetFolder::Private && whole;
  if (!direct) {
    record_temp_folder(shown.parent_path().empty() ? fs::path(".") : shown.parent_path());
    if (whole) {
      if (std::optional<Status> done =
              copy_into_unnamed_file(in.fd, src, NewFilePlace{dir_fd, ".", name.c_str(), shown}, false))
        return *done;
    }
  }
  std::string temp;
  int out_fd = -1;
  if (direct) {
    out_fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (out_fd < 0) return errno == EEXIST ? err_exists(shown) : os_error(shown);
  } else {
    for (int attempt = 0; attempt < kTempAttempts && out_fd < 0; ++attempt) {
      temp = next_file_temp_name(name);
      out_fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
      if (out_fd < 0 && errno != EEXIST) return os_error(shown);
    }
    if (out_fd < 0) return os_error(shown);
  }
  Fd out(out_fd);
  auto fail = [&](Status s) {
    out.close();
    ::unlinkat(dir_fd, direct ? name.c_str() : temp.c_str(), 0);
    return s;
  };

  mode_t mode;
  if (whole) {
    if (!copy_whole(in.fd, out.fd)) return fail(os_error(shown));
    mode = src.st_mode & 07777;
  } else {
    if (auto s = copy_chunks(in.fd, out.fd, source.path, shown, false); !s) return fail(std::move(s));
    mode = src.st_mode & 0777;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  if (::fchmod(out.fd, mode) != 0) return fail(os_error(shown));
  if (::futimens(out.fd, times) != 0) return fail(os_error(shown));
  if (out.close() != 0 && errno != EINTR) return fail(os_error(shown));
  if (direct) return {};
  if (::renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    // A file system that cannot refuse an occupied name in the rename: a
    // hard link refuses it instead.
    if ((err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) &&
        ::linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) == 0) {
      ::unlinkat(dir_fd, temp.c_str(), 0);
      return {};
    }
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) err = errno;
    ::unlinkat(dir_fd, temp.c_str(), 0);
    if (err == EEXIST) return err_exists(shown);
    return Error::os(err, shown.string());
  }
  return {};
}

}  // namespace quendral
