/*
 * Loops over short reads: one fills a buffer, another reads and drops a count of bytes. A read of
 * 0 means the end, on which the fill returns a short count and the skip an error.
 */
#include "core/archive/byte_stream.h"

#include <algorithm>
#include <array>

#include "core/base/try.h"

namespace quendral {

Result<std::size_t> read_fully(ByteStream& stream, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t n = TRY(stream.read(out.subspan(done)));
    if (n == 0) break;
    done += n;
  }
  return done;
}

Status skip_bytes(ByteStream& stream, std::uint64_t count) { return stream.skip(count); }

Status ByteStream::skip(std::uint64_t count) {
  ByteStream& stream = *this;
  std::array<std::uint8_t, 16384> scratch;
  while (count > 0) {
    // Full reads pass over 40000 bytes as 16384, 16384 and 7232; the cap keeps a read from running
    // past the count.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
    const std::size_t n = TRY(stream.read(std::span(scratch.data(), want)));
    if (n == 0) return unexpected_end();
    count -= n;
  }
  return {};
}

Result<std::size_t> HeldBytes::read(std::span<std::uint8_t> out) {
  const std::size_t n = std::min(out.size(), bytes_.size());
  std::copy_n(bytes_.data(), n, out.data());
  bytes_ = bytes_.subspan(n);
  return n;
}

Error unexpected_end() { return Error::io(IoKind::InvalidInput, Message("archive.unexpected_end")); }

Error invalid_data(const char* key) { return Error::io(IoKind::InvalidInput, Message(key)); }

}  // namespace quendral
