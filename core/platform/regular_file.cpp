/*
 * Opens files for reading on the condition that they are plain files, and hands them on as a
 * RegularFile, a descriptor or a StoppableFile. The plain-file openers all come down to
 * open_regular_at, which opens first and then checks the descriptor, so that the check and later
 * reads concern the same file even if the path is replaced meanwhile. open_stream_file also lets a
 * named pipe through.
 */
#include "core/platform/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quendral {
namespace {

constexpr const char* kNotRegular = "file.not_plain";

Error not_regular(const std::string& shown) { return Error::message(kNotRegular, {{"path", shown}}); }

}  // namespace

RegularFile& RegularFile::operator=(RegularFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    // The -1 left in the source keeps its destructor from closing the same descriptor again.
    fd_ = std::exchange(o.fd_, -1);
    size_ = o.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

OwnedFd RegularFile::into_fd() && { return OwnedFd(std::exchange(fd_, -1)); }

Result<RegularFile> open_regular_at(int folder, const std::string& name, RegularFileLinks links, struct stat& st) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a named pipe, and
  // O_NOCTTY keeps a terminal from becoming the controlling one; the type check below then turns
  // both away.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == RegularFileLinks::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::openat(folder, name.c_str(), flags);
  if (fd < 0) {
    // A socket cannot be opened at all, nor a device without its driver.
    if (errno == ENXIO) return not_regular(name);
    return Error::os(errno, name);
  }
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the fstat error is saved first.
    const int err = errno;
    ::close(fd);
    return Error::os(err, name);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular(name);
  }
  return RegularFile(fd, static_cast<std::uint64_t>(st.st_size));
}

Result<RegularFile> open_regular_at(int folder, const std::string& name, RegularFileLinks links) {
  struct stat st {};
  return open_regular_at(folder, name, links, st);
}

Result<RegularFile> open_regular(const std::string& path, RegularFileLinks links) {
  return open_regular_at(AT_FDCWD, path, links);
}

bool is_not_regular_file(const Error& error) {
  return error.kind() == ErrorKind::Message && error.msg().key == kNotRegular;
}

std::optional<RegularFile> open_regular_file(const std::string& path) {
  auto file = open_regular(path);
  if (!file) return std::nullopt;
  return std::move(file).value();
}

OwnedFd open_regular_fd(const std::string& path) {
  auto file = open_regular(path);
  if (!file) return OwnedFd();
  return std::move(*file).into_fd();
}

Result<StoppableFile> open_stoppable_file(const std::string& path) {
  auto file = open_regular(path);
  if (!file) return std::move(file).error();
  return StoppableFile(std::move(*file).into_fd().release());
}

Result<StoppableFile> open_stream_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    // Without O_NONBLOCK this open waits until the pipe has a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Error::os(errno, path);
    return StoppableFile(fd);
  }
  return open_stoppable_file(path);
}

std::size_t read_file_at(const RegularFile& file, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own position alone, so calls do not depend on earlier reads.
    const ssize_t got = ::pread(file.fd(), buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here, so a count below `size` can mean either.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace quendral
