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
  // Passes over `count` bytes; a stream that can seek does so, the others
  // read them through. "unexpected end of file" when the stream ends first.
  virtual Status skip(std::uint64_t count);
};

// Bytes held in memory, read front to back (the fuzz targets and tests).
class HeldBytes final : public ByteStream {
 public:
  explicit HeldBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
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
