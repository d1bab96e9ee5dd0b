// One file's bytes into a new file, the temporary names, the no-replace
// rename and the errors shared by the copy engine.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_file_counter{0};
std::atomic<TempFolderRegistrar> g_registrar{nullptr};

constexpr std::size_t kMaxNameBytes = 255;
constexpr int kTempAttempts = 9;

// "." + name + suffix, the name cut at a character boundary so that the
// whole stays one valid path component.
std::string temp_name(std::string_view target_name, const std::string& suffix) {
  std::string name = to_valid_utf8(target_name);
  std::size_t room = kMaxNameBytes - 1 - std::min(suffix.size(), kMaxNameBytes - 1);
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + suffix;
}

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

// The whole file in one go, no stop check: a clone where the file system
// shares blocks, else the kernel's in-place copy, else reads and writes.
bool copy_whole(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0) return true;
  bool kernel_copy = true;
  for (;;) {
    ssize_t n = kernel_copy ? ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) : -1;
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR && kernel_copy) continue;
    if (kernel_copy && kernel_copy_refused(errno)) {
      kernel_copy = false;
      break;
    }
    return false;
  }
  // The kernel copy refused before writing anything: start over by hand.
  off_t done = ::lseek(out, 0, SEEK_CUR);
  if (done < 0 || ::lseek(in, done, SEEK_SET) < 0) return false;
  std::vector<char> buf(128 * 1024);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!write_all_at(out, buf.data(), static_cast<std::size_t>(n), done)) return false;
    done += n;
  }
}

bool all_zero(const char* p, std::size_t n) {
  if (n == 0) return true;
  return p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
}

// How many leading bytes of a chunk are read to tell that it holds data:
// one non-zero byte among them settles it without reading the rest.
constexpr std::size_t kZeroProbe = 4096;

// The chunk loop of a large file: a stop check before every 1 MiB, holes of
// the source skipped, all-zero chunks left as holes, the length set at the end.
// A chunk that starts with data is handed to the kernel's in-place copy,
// which spares the trip through the buffer; the file that comes out is the
// same as with reads and writes.
Status copy_chunks(int in, int out, const fs::path& source, const fs::path& temp) {
  if (::ioctl(out, FICLONE, in) == 0) return {};
  std::unique_ptr<char[]> buf(new char[kCopyChunk]());
  bool kernel_copy = true;
  off_t pos = 0;
  for (;;) {
    TRY(check_stop());
    off_t data = ::lseek(in, pos, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {  // only a hole (or nothing) from here on
        struct stat st {};
        if (::fstat(in, &st) != 0) return os_error(source);
        pos = std::max<off_t>(pos, st.st_size);
        break;
      }
      data = pos;  // no hole search here: read straight on
    }
    pos = data;
    if (kernel_copy) {
      ssize_t probe = ::pread(in, buf.get(), kZeroProbe, pos);
      if (probe < 0) {
        if (errno == EINTR) continue;
        return os_error(source);
      }
      if (probe == 0) break;
      if (!all_zero(buf.get(), static_cast<std::size_t>(probe))) {
        off_t from = pos;
        off_t to = pos;
        std::size_t left = kCopyChunk;
        while (left > 0) {
          ssize_t n = ::copy_file_range(in, &from, out, &to, left, 0);
          if (n > 0) {
            left -= static_cast<std::size_t>(n);
            continue;
          }
          if (n == 0) break;  // the end of the source
          if (errno == EINTR) continue;
          if (!kernel_copy_refused(errno)) return os_error(temp);
          kernel_copy = false;  // the rest of the file goes through the buffer
          break;
        }
        if (kernel_copy && from == pos) break;  // nothing left to copy
        pos = from;
        continue;
      }
    }
    ssize_t n = ::pread(in, buf.get(), kCopyChunk, pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(source);
    }
    if (n == 0) break;
    if (!all_zero(buf.get(), static_cast<std::size_t>(n)) &&
        !write_all_at(out, buf.get(), static_cast<std::size_t>(n), pos))
      return os_error(temp);
    pos += n;
  }
  if (::ftruncate(out, pos) != 0) return os_error(temp);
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

std::string file_temp_name(std::string_view target_name, long pid, std::uint64_t counter) {
  return temp_name(target_name, ".quendral-tmp-" + std::to_string(pid) + "-" + std::to_string(counter));
}

std::string folder_temp_name(std::string_view target_name, long pid, std::uint64_t counter, std::uint64_t nanos) {
  return temp_name(target_name, ".quendral-tmp-" + std::to_string(pid) + "-" + std::to_string(counter) + "-" +
                                    std::to_string(nanos));
}

std::uint64_t peek_file_temp_counter() { return g_file_counter.load(); }

void set_temp_folder_registrar(TempFolderRegistrar registrar) { g_registrar.store(registrar); }

void register_temp_folder_seam(const fs::path& folder) {
  if (auto r = g_registrar.load()) r(folder);
}

Status rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return os_error(to);
  // The file system cannot refuse an occupied name in the rename itself.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return os_error(from);
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return os_error(to);
    ::unlink(from.c_str());
    return {};
  }
  if (::lstat(to.c_str(), &st) == 0) return Error::os(EEXIST, to.string());
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error(to);
  return {};
}

namespace {

// A file copied whole is written into an unnamed file in the target's
// folder and given its name only when complete: one change to the folder
// instead of a temporary name and a rename, nothing to clean up after a
// crash, and an occupied name still refused. None when the file system or
// the system cannot do this, so that the caller takes the temporary name.
std::optional<Status> copy_into_unnamed_file(int in, const struct stat& src, const fs::path& folder,
                                             const fs::path& target, bool sync) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  Fd out(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (out.fd < 0) return std::nullopt;
  if (!copy_whole(in, out.fd)) return os_error(target);
  const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  if (::fchmod(out.fd, src.st_mode & 07777) != 0) return os_error(target);
  if (::futimens(out.fd, times) != 0) return os_error(target);
  if (sync) {
    while (::fsync(out.fd) != 0) {
      if (errno != EINTR) return os_error(target);
    }
  }
  // The link refuses an occupied name, a symbolic link there included.
  const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return err_exists(target);
    // No /proc here, or a file system that cannot link such a file: the
    // source is rewound for the caller's own way, which reports its errors.
    if (::lseek(in, 0, SEEK_SET) != 0) return os_error(target);
    return std::nullopt;
  }
  if (sync) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
  }
  return Status{};
}

}  // namespace

Status copy_file_data(const fs::path& source, const fs::path& target, bool sync) {
  struct stat src {};
  if (::stat(source.c_str(), &src) != 0) return os_error(source);
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return err_exists(target);
  if (S_ISDIR(src.st_mode)) return Error::os(EISDIR, source.string());
  if (!S_ISREG(src.st_mode)) return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));

  // Non-blocking, so that a pipe swapped in since the check cannot hang the
  // open; what was opened is checked again.
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in.fd < 0) return os_error(source);
  if (::fstat(in.fd, &src) != 0) return os_error(source);
  if (!S_ISREG(src.st_mode)) return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));

  fs::path folder = target.parent_path();
  register_temp_folder_seam(folder.empty() ? fs::path(".") : folder);
  if (static_cast<std::uint64_t>(src.st_size) <= kWholeCopyLimit) {
    if (std::optional<Status> done = copy_into_unnamed_file(in.fd, src, folder, target, sync)) return *done;
  }
  const long pid = static_cast<long>(::getpid());
  fs::path temp;
  int out_fd = -1;
  // Exclusive and without following links: a link planted at the name can
  // never redirect the write; a taken name moves on to the next counter.
  for (int attempt = 0; attempt < kTempAttempts && out_fd < 0; ++attempt) {
    temp = folder / file_temp_name(target.filename().native(), pid, g_file_counter.fetch_add(1));
    out_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (out_fd < 0 && errno != EEXIST) return os_error(temp);
  }
  if (out_fd < 0) return os_error(temp);
  Fd out(out_fd);

  auto fail = [&](Status s) {
    out.close();
    remove_quietly(temp);
    return s;
  };

  mode_t mode;
  if (static_cast<std::uint64_t>(src.st_size) <= kWholeCopyLimit) {
    if (!copy_whole(in.fd, out.fd)) return fail(os_error(temp));
    mode = src.st_mode & 07777;
  } else {
    if (auto s = copy_chunks(in.fd, out.fd, source, temp); !s) return fail(std::move(s));
    mode = src.st_mode & 0777;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  if (::fchmod(out.fd, mode) != 0) return fail(os_error(temp));
  if (::futimens(out.fd, times) != 0) return fail(os_error(temp));
  if (sync) {
    while (::fsync(out.fd) != 0) {
      if (errno != EINTR) return fail(os_error(temp));
    }
  }
  if (out.close() != 0 && errno != EINTR) return fail(os_error(temp));

  if (auto s = rename_no_replace(temp, target); !s) {
    remove_quietly(temp);
    if (io_kind_of(s.error()) == IoKind::AlreadyExists) return err_exists(target);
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

}  // namespace quendral
