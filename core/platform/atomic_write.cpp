#include "core/platform/atomic_write.h"

#include <atomic>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/process_running.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long long> g_temp_counter{0};

// A few tries in case a crashed earlier process with our id left a
// temporary file of the same name behind.
constexpr int kCreateTries = 16;

Status write_all(int fd, std::string_view bytes, const fs::path& name) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, name.string());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status sync_file(int fd, const fs::path& name) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return Error::os(errno, name.string());
  }
  return {};
}

// Fills the new temporary file and moves it over the target; the caller
// removes the temporary file when this fails.
Status fill_and_rename(int fd, const fs::path& temp, const fs::path& target, std::string_view bytes,
                       std::optional<mode_t> mode, bool private_file, Flush flush) {
  // The umask may have taken more than the group and other bits, or fewer.
  // A mode that is only kept from the replaced file may be refused (some
  // file systems have none): the new file then stays as narrow as it was
  // made. A private file's mode must hold.
  if (mode && ::fchmod(fd, *mode) != 0 && private_file) {
    int err = errno;
    ::close(fd);
    return Error::os(err, temp.string());
  }
  Status st = write_all(fd, bytes, temp);
  if (st && flush == Flush::ToDisk) st = sync_file(fd, temp);
  if (::close(fd) != 0 && st) st = Error::os(errno, temp.string());
  if (!st) return st;
  if (::rename(temp.c_str(), target.c_str()) != 0) return Error::os(errno, target.string());
  return {};
}

}  // namespace

fs::path next_atomic_temp_path(const fs::path& target) {
  const unsigned long long n = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
  fs::path name = target.filename();
  name += "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
  return target.parent_path() / name;
}

pid_t atomic_temp_owner(std::string_view name) { return temp_name_owner(name, ".tmp"); }

namespace {

// Creates the temporary file (with `create_mode`, less the umask) and moves
// it over the target, having given it `mode` when one is asked for. A
// private file's folder is made 0700.
Status write_atomically(const fs::path& target, std::string_view bytes, bool private_file, mode_t create_mode,
                        std::optional<mode_t> mode, Flush flush) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  if (private_file && ::chmod(folder.c_str(), 0700) != 0) return Error::os(errno, folder.string());

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < kCreateTries && fd < 0; ++attempt) {
    temp = next_atomic_temp_path(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (fd < 0 && errno != EEXIST) return Error::os(errno, temp.string());
  }
  if (fd < 0) return Error::os(EEXIST, temp.string());

  Status st = fill_and_rename(fd, temp, target, bytes, mode, private_file, flush);
  if (!st) ::unlink(temp.c_str());
  return st;
}

}  // namespace

Status write_file_atomically(const fs::path& target, std::string_view bytes, bool private_file, Flush flush) {
  if (private_file) return write_atomically(target, bytes, true, 0600, mode_t{0600}, flush);
  return write_atomically(target, bytes, false, 0666, std::nullopt, flush);
}

Status write_file_atomically_with_mode(const fs::path& target, std::string_view bytes, mode_t mode, Flush flush) {
  // Made narrow: the file holds the user's bytes before it has their mode.
  return write_atomically(target, bytes, false, 0600, mode & 07777, flush);
}

}  // namespace quendral
