#pragma once
// Deflate data in memory read as a stream of its inflated bytes: a zlib
// stream, or a raw deflate stream without the two-byte header. Damage is a
// read error after the bytes inflated before it.

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/extract/byte_reader.h"

namespace quendral {

class InflateReader final : public ByteReader {
 public:
  enum class Format { Zlib, Raw };
  InflateReader(std::string_view compressed, Format format);
  ~InflateReader() override;
  InflateReader(const InflateReader&) = delete;
  InflateReader& operator=(const InflateReader&) = delete;

  Result<std::size_t> read(char* buffer, std::size_t size) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quendral
