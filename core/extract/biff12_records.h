#pragma once
// The record streams of binary workbook parts (.xlsb): a record type of at
// most 2 variable-length bytes, a length of at most 4, then the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/byte_reader.h"

namespace quendral {

// Longer records are skipped unread.
inline constexpr std::uint32_t BIFF12_LONGEST_RECORD = 1048576;

// An 8 KiB buffered reader of a part's bytes.
class BufferedBytes {
 public:
  explicit BufferedBytes(ByteReader& inner) : inner_(inner) {}
  // The next byte, or none at the end or on an error.
  std::optional<unsigned char> byte();
  // Fills `out` with `size` bytes; false when the part ends first.
  bool read(std::size_t size, std::vector<char>& out);
  // Passes over `size` bytes; false when the part ends first.
  bool skip(std::uint64_t size);

 private:
  bool refill();
  ByteReader& inner_;
  char buffer_[8192];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
};

// One variable-length number: 7 bits a byte, the lowest group first, a set
// high bit meaning another byte follows, at most `most_bytes` bytes. None
// at the end of the part.
std::optional<std::uint32_t> read_biff12_varint(BufferedBytes& reader, int most_bytes);

struct Biff12Record {
  std::uint32_t type = 0;
  std::string_view data;  // valid until the next record is read
};

// The records of one part, read into one reused buffer.
class Biff12Reader {
 public:
  explicit Biff12Reader(ByteReader& part) : bytes_(part) {}
  // The next record; none at the end of the part, after a short read and
  // after a record too long to read whose skip ran short.
  std::optional<Biff12Record> next();

 private:
  BufferedBytes bytes_;
  std::vector<char> data_;
};

// A length-prefixed UTF-16 string at `offset` of a record: a 32-bit count
// of characters (0xFFFFFFFF for none, an empty text), then 2 bytes each.
// None when it does not fit in the record. `end` is set behind it. The
// text stops growing past 4 MiB.
std::optional<std::string> biff12_string(std::string_view data, std::size_t offset, std::size_t* end = nullptr);

}  // namespace quendral
