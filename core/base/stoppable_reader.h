#pragma once
// File reads that honour the current thread's stop flag: every read that
// reaches the file is preceded by check_stop(); reads the buffer can answer
// are not.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

class StoppableFile {
 public:
  // Takes the descriptor over (open_stoppable_file of
  // core/platform/regular_file.h opens a file of the user's for it).
  explicit StoppableFile(int fd) : fd_(fd) {}
  StoppableFile(StoppableFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  StoppableFile& operator=(StoppableFile&& o) noexcept;
  StoppableFile(const StoppableFile&) = delete;
  StoppableFile& operator=(const StoppableFile&) = delete;
  ~StoppableFile();

  // One read of at most buf.size() bytes; 0 at the end. EINTR is returned
  // as an error (errno EINTR) for the caller to repeat.
  Result<std::size_t> read(std::span<std::uint8_t> buf);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads into the unfilled part [filled, buf.size()) and returns the new end.
Result<std::size_t> stoppable_fill_buf(StoppableFile& file, std::span<std::uint8_t> buf,
                                       std::size_t filled);

class StoppableReader {
 public:
  StoppableReader(StoppableFile file, std::size_t capacity)
      : file_(std::move(file)), buf_(capacity) {}

  // One read; answered from the buffer when it holds anything.
  Result<std::size_t> read(std::span<std::uint8_t> out);
  // Reads into several buffers in turn, as one vectored read would.
  Result<std::size_t> read_vectored(std::span<std::span<std::uint8_t>> outs);
  // Everything up to the end of the stream, appended to `out`.
  Result<std::size_t> read_to_end(std::vector<std::uint8_t>& out);
  Result<std::size_t> read_to_string(std::string& out);  // must be UTF-8
  // Exactly out.size() bytes, or an error ("unexpected end of file").
  Status read_exact(std::span<std::uint8_t> out);

  std::size_t capacity() const { return buf_.size(); }
  std::size_t buffered() const { return end_ - pos_; }

 private:
  Result<std::size_t> read_retrying(std::span<std::uint8_t> out);
  StoppableFile file_;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

Result<std::size_t> stoppable_read(StoppableReader& reader, std::span<std::uint8_t> out);

}  // namespace quendral
