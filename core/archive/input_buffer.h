#pragma once
// The 8 KiB input of a decompressor: the archive file read through the
// stop-checking reads, with the count of bytes taken from it so far.

#include <array>
#include <cstdint>
#include <span>

#include "core/base/stoppable_reader.h"

namespace quendral {

class InputBuffer {
 public:
  explicit InputBuffer(StoppableFile file, std::uint64_t position = 0) : file_(std::move(file)), taken_(position) {}

  // Refills when empty; false at the end of the file.
  Result<bool> ensure();
  std::span<const std::uint8_t> pending() const { return {buf_.data() + pos_, end_ - pos_}; }
  void take(std::size_t n) {
    if (n > 0) last_ = buf_[pos_ + n - 1];
    pos_ += n;
    taken_ += n;
  }
  // The byte taken last (0 before any).
  std::uint8_t last_taken() const { return last_; }
  std::uint64_t taken() const { return taken_; }
  // Exactly out.size() bytes; "unexpected end of file" when the file ends.
  Status read_exact(std::span<std::uint8_t> out);
  // One byte, or none at the end of the file.
  Result<int> next_byte();
  // At least `n` bytes buffered (moving what is left to the front); false
  // when the file ends before.
  Result<bool> want(std::size_t n);

 private:
  StoppableFile file_;
  std::array<std::uint8_t, 8192> buf_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t taken_ = 0;
  std::uint8_t last_ = 0;
};

}  // namespace quendral
