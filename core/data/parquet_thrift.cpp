/*
 * Decodes Thrift's compact protocol from a byte view by moving one cursor forward. A struct is
 * read by calling field() with the previous field's id until it gives Stop, and each value must be
 * read or skipped before the next header, since nothing else moves the cursor past it. Faults are
 * recorded in a shared flag rather than returned, so callers check failed() before they rely on a
 * result.
 */
#include "core/data/parquet_thrift.h"

#include <cstring>

namespace quendral {
namespace {
// Used twice: against the structs opened through enter() and, separately, against the recursion of
// skip().
constexpr int kMaxDepth = 32;
}

std::uint64_t ThriftReader::varint() {
  std::uint64_t v = 0;
  // Seven bits a byte, lowest first, with the high bit set on all but the last: AC 02 is 44 + (2
  // << 7) = 300. Ten bytes cover 64 bits; an eleventh is a fault.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at_ >= bytes_.size()) {
      fail();
      return 0;
    }
    const auto b = static_cast<unsigned char>(bytes_[at_++]);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return v;
  }
  fail();
  return 0;
}

std::int64_t ThriftReader::integer() {
  const std::uint64_t v = varint();
  // Undoes zigzag, where the lowest bit is the sign: 3 becomes -2 and 4 becomes 2.
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

double ThriftReader::real() {
  if (failed_ || bytes_.size() - at_ < 8) {
    fail();
    return 0;
  }
  double d = 0;
  std::memcpy(&d, bytes_.data() + at_, 8);
  at_ += 8;
  return d;
}

std::string ThriftReader::binary() {
  const std::uint64_t size = varint();
  // The cursor stays at or before the end, so the subtraction can't wrap and a huge size can't
  // pass.
  if (failed_ || size > bytes_.size() - at_) {
    fail();
    return {};
  }
  std::string out(bytes_.substr(at_, size));
  at_ += size;
  return out;
}

ThriftField ThriftReader::field(std::int16_t last) {
  if (failed_ || at_ >= bytes_.size()) {
    fail();
    return {};
  }
  const auto b = static_cast<unsigned char>(bytes_[at_++]);
  ThriftField f;
  f.type = static_cast<ThriftType>(b & 0x0F);
  if (f.type == ThriftType::Stop) return f;
  // The high four bits are a step from the last id: 0x15 after field 3 is an I32 with id 4. Zero
  // means that the id follows in full.
  if (b >> 4 != 0)
    f.id = static_cast<std::int16_t>(last + (b >> 4));
  else
    f.id = static_cast<std::int16_t>(integer());
  if (static_cast<std::uint8_t>(f.type) > 12) {
    fail();
    return {};
  }
  return f;
}

std::uint64_t ThriftReader::list(ThriftType& element) {
  if (failed_ || at_ >= bytes_.size()) {
    fail();
    return 0;
  }
  const auto b = static_cast<unsigned char>(bytes_[at_++]);
  element = static_cast<ThriftType>(b & 0x0F);
  std::uint64_t size = b >> 4;
  // Sizes up to 14 fit in the header byte; 15 says that a varint holds the size.
  if (size == 15) size = varint();
  // Every element takes a byte at least.
  if (failed_ || size > bytes_.size() - at_) {
    fail();
    return 0;
  }
  return size;
}

bool ThriftReader::list_boolean() {
  if (failed_ || at_ >= bytes_.size()) return fail();
  return bytes_[at_++] == 1;
}

bool ThriftReader::enter() {
  if (++depth_ > kMaxDepth) return fail();
  return !failed_;
}

void ThriftReader::skip(ThriftType type, int depth) {
  if (failed_) return;
  if (depth > kMaxDepth) {
    fail();
    return;
  }
  switch (type) {
    case ThriftType::True:
    // A boolean field's value is its type in the header, so no byte follows; list elements do take
    // one.
    case ThriftType::False: return;
    case ThriftType::Byte:
      if (at_ >= bytes_.size()) fail();
      else ++at_;
      return;
    case ThriftType::I16:
    case ThriftType::I32:
    case ThriftType::I64: varint(); return;
    case ThriftType::Double: real(); return;
    case ThriftType::Binary: binary(); return;
    case ThriftType::List:
    case ThriftType::Set: {
      ThriftType element{};
      const std::uint64_t n = list(element);
      for (std::uint64_t i = 0; i < n && !failed_; ++i) {
        if (element == ThriftType::True || element == ThriftType::False) list_boolean();
        else skip(element, depth + 1);
      }
      return;
    }
    case ThriftType::Map: {
      const std::uint64_t n = varint();
      // An empty map is the single zero byte, without the byte of key and value types.
      if (n == 0) return;
      if (failed_ || at_ >= bytes_.size() || n > bytes_.size() - at_) {
        fail();
        return;
      }
      const auto kinds = static_cast<unsigned char>(bytes_[at_++]);
      for (std::uint64_t i = 0; i < n && !failed_; ++i) {
        skip(static_cast<ThriftType>(kinds >> 4), depth + 1);
        skip(static_cast<ThriftType>(kinds & 0x0F), depth + 1);
      }
      return;
    }
    case ThriftType::Struct: {
      // Ids restart in each struct, as their steps count from 0.
      std::int16_t last = 0;
      for (;;) {
        const ThriftField f = field(last);
        if (failed_ || f.type == ThriftType::Stop) return;
        skip(f.type, depth + 1);
        last = f.id;
      }
    }
    default: fail(); return;
  }
}

}  // namespace quendral
