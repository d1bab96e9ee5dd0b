/*
 * Keeps the unread bytes between pos_ and end_ of a fixed buffer, which ensure refills only when
 * empty and want tops up behind what is left.
 */
#include "core/archive/input_buffer.h"

#include <cerrno>
#include <cstring>

#include "core/archive/byte_stream.h"
#include "core/base/try.h"

namespace quendral {

namespace {

// Retries reads interrupted by a signal. The result is the new fill level of the buffer, counting
// the bytes already there.
Result<std::size_t> fill_retrying(StoppableFile& file, std::span<std::uint8_t> buf, std::size_t filled) {
  for (;;) {
    auto got = stoppable_fill_buf(file, buf, filled);
    if (got) return got;
    if (got.error().kind() == ErrorKind::Io && got.error().os_code() == EINTR) continue;
    return got.error();
  }
}

}  // namespace

Result<bool> InputBuffer::ensure() {
  if (pos_ < end_) return true;
  pos_ = end_ = 0;
  auto got = TRY(fill_retrying(file_, buf_, 0));
  end_ = got;
  return end_ > 0;
}

// The count must not exceed the buffer's 8,192 bytes, as more can never be held at once.
Result<bool> InputBuffer::want(std::size_t n) {
  while (end_ - pos_ < n) {
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    auto got = TRY(fill_retrying(file_, buf_, end_));
    // An unchanged fill level means the file has ended; the bytes left stay readable.
    if (got == end_) return false;
    end_ = got;
  }
  return true;
}

Status InputBuffer::read_exact(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    auto more = TRY(ensure());
    if (!more) return unexpected_end();
    const std::size_t n = std::min(out.size() - done, end_ - pos_);
    std::memcpy(out.data() + done, buf_.data() + pos_, n);
    take(n);
    done += n;
  }
  return {};
}

Result<int> InputBuffer::next_byte() {
  auto more = TRY(ensure());
  if (!more) return -1;
  const int b = buf_[pos_];
  take(1);
  return b;
}

}  // namespace quendral
