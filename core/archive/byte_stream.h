#pragma once
// A stream of bytes the archive readers read from: a file through its
// buffer, a decompressor over another stream, the joined volumes of a split
// 7z. A read gives 0 bytes at the end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/base/result.h"

namespace quendral {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

// Reads until `out` is full or the stream ends; the count read.
Result<std::size_t> read_fully(ByteStream& stream, std::span<std::uint8_t> out);
// Reads and drops `count` bytes; "unexpected end of file" when the stream
// ends first.
Status skip_bytes(ByteStream& stream, std::uint64_t count);

// The errors every reader of archive bytes gives.
Error unexpected_end();
Error invalid_data(const char* key);

}  // namespace quendral
