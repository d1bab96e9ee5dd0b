#pragma once
// One input as a file the readers open by name, held in memory: no disk
// write, no scratch file left behind. The name is /proc/self/fd/<n>; the
// file is closed when the object goes.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class MemoryFile {
 public:
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0) return;
    const auto written = ::write(fd_, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemoryFile(const void* data, std::size_t size)
      : MemoryFile(std::span(static_cast<const std::uint8_t*>(data), size)) {}
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
