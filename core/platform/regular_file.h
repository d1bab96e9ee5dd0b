#pragma once
// Opening a document for reading. Only a regular file is read: a FIFO or a
// device put in place of a document would block the reader for ever or
// never end, so the file is opened without waiting (O_NONBLOCK) and checked
// with fstat before any read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quendral {

class RegularFile {
 public:
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  RegularFile(RegularFile&& o) noexcept : fd_(o.fd_), size_(o.size_) { o.fd_ = -1; }
  RegularFile& operator=(RegularFile&& o) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  // The size fstat gave when the file was opened.
  std::uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The file at `path` opened read-only, or none when it cannot be opened or
// is not a regular file.
std::optional<RegularFile> open_regular_file(const std::string& path);

// Reads up to `size` bytes at `offset` (interrupted reads repeated) and
// gives how many were read: fewer at the end of the file or on an error.
std::size_t read_file_at(const RegularFile& file, std::uint64_t offset, char* buffer, std::size_t size);

}  // namespace quendral
