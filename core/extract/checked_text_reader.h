#pragma once
// Buffered readers that hand out only whole UTF-8 characters. The XML parts
// of office packages are read through them: a member that is not text (a
// broken or cut character) ends at the last whole character and is marked
// `invalid`; NUL bytes pass but mark `has_nul`. The caller decides from the
// flags, after the reader is drained, whether the text is used.
//
//   LimitedReader    a decompressed ZIP member, at most `limit` bytes taken
//   SliceTextReader  bytes already in memory
//   StreamTextReader any ByteReader, without a limit

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/result.h"
#include "core/extract/byte_reader.h"

namespace quendral {

class CheckedTextReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  CheckedTextReader(const CheckedTextReader&) = delete;
  CheckedTextReader& operator=(const CheckedTextReader&) = delete;
  virtual ~CheckedTextReader() = default;

  // The text waiting to be handed out, reading more when none waits; empty
  // at the end (or once `invalid`). An I/O error other than an interrupted
  // read sets `failed` and is returned once.
  Result<std::string_view> fill();
  // Marks `n` bytes of the filled text as handed out.
  void consume(std::size_t n);

  std::uint64_t remaining() const { return remaining_; }
  std::uint64_t total_read = 0;  // bytes taken from the source
  bool invalid = false;          // not text, or cut off; nothing more is read
  bool has_nul = false;          // a NUL byte was handed out
  bool failed = false;           // the source reported an error

 protected:
  explicit CheckedTextReader(std::uint64_t limit) : remaining_(limit) {}
  virtual Result<std::size_t> read_source(char* buffer, std::size_t size) = 0;
  friend CheckedTextReader& limited_reader_drain(CheckedTextReader& reader);

 private:
  std::uint64_t remaining_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::size_t held_ = 0;
};

class LimitedReader final : public CheckedTextReader {
 public:
  LimitedReader(ByteReader& inner, std::uint64_t limit) : CheckedTextReader(limit), inner_(inner) {}

 private:
  Result<std::size_t> read_source(char* buffer, std::size_t size) override { return inner_.read(buffer, size); }
  ByteReader& inner_;
};

class SliceTextReader final : public CheckedTextReader {
 public:
  explicit SliceTextReader(std::string_view bytes);

 private:
  Result<std::size_t> read_source(char* buffer, std::size_t size) override;
  std::string_view rest_;
};

class StreamTextReader final : public CheckedTextReader {
 public:
  explicit StreamTextReader(ByteReader& inner);

 private:
  Result<std::size_t> read_source(char* buffer, std::size_t size) override { return inner_.read(buffer, size); }
  ByteReader& inner_;
};

// The names the readers above use for the two buffered operations.
inline Result<std::string_view> capped_reader_fill(CheckedTextReader& reader) { return reader.fill(); }
inline void limited_reader_consume(CheckedTextReader& reader, std::size_t n) { reader.consume(n); }

// Reads the rest of the member (to its end or to the limit) after the
// caller has stopped, so that `total_read` and the flags are complete.
CheckedTextReader& limited_reader_drain(CheckedTextReader& reader);

}  // namespace quendral
