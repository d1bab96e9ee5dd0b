/*
 * Reads GGUF data from an open file or from memory: the counts, the metadata entries, the tensor
 * infos and, on request, the bytes of one tensor. The calls share a GgufInput that holds the
 * position, the limits and the kind of fault, so header parts must be read in file order, with the
 * version from read_gguf_counts passed to the later calls because it sets the width of lengths and
 * dimensions. read_gguf_header runs that sequence and works out where tensor data begins;
 * read_gguf_tensor then seeks from there. Failures travel up as text in GgufRead, and those of the
 * file's own making are noted on the input as well.
 */
#include "core/models/gguf_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/base/utf8.h"
#include "core/models/gguf_facts.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::uint32_t kGgufMagic = 0x46554747;         // "GGUF" read little-endian
constexpr std::uint32_t kGgufMagicSwapped = 0x47475546;  // the same bytes the other way round
constexpr std::uint64_t kFallbackAlignment = 32;
constexpr const char* kEarlyEnd = "unexpected end of file";

// Both the size of the read buffer and the length from which GgufInput::read goes around it.
constexpr std::uint64_t kGgufBuffer = 64 * 1024;

// Passes a message on without noting a fault: the read that failed underneath has already noted
// its own.
template <class T>
GgufRead<T> gguf_failed(std::string text) {
  return GgufRead<T>::failed(std::move(text));
}

// A failure of the file's own making: its kind noted on the input.
template <class T>
GgufRead<T> gguf_fault(GgufInput& in, GgufFault fault, std::string text) {
  in.note(fault);
  return GgufRead<T>::failed(std::move(text));
}

// A number as the file stores it (least significant byte first), in the
// machine's order.
template <class T>
T little_endian(T v) {
  // Only for 4- and 8-byte types; a narrower one would fall into the 64-bit swap on a big-endian
  // machine.
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
    else return __builtin_bswap64(v);
  }
  return v;
}

std::string decimal(std::uint64_t v) { return std::to_string(v); }

template <class T>
std::string read_le(GgufInput& in, T& out, unsigned width) {
  // Holds the widest number, so width may be 8 at most. Bytes already at hand are copied directly,
  // others go through the full read.
  unsigned char bytes[8] = {};
  if (const char* at = in.take(width))
    std::memcpy(bytes, at, width);
  else if (std::string e = in.read(bytes, width); !e.empty())
    return e;
  std::uint64_t v = 0;
  // Builds the number from its last byte down, which gives the same result on machines of either
  // byte order: the bytes 02 01 become 0x01, then 0x0102, that is 258.
  for (unsigned i = width; i-- > 0;) v = (v << 8) | bytes[i];
  out = static_cast<T>(v);
  return {};
}

// The 0 for texts and arrays is relied on: read_gguf_value takes it as the sign that elements have
// no fixed size and cannot be skipped by multiplication.
std::uint64_t width_of(GgufType type) {
  switch (type) {
    case GgufType::U8: case GgufType::I8: case GgufType::Bool: return 1;
    case GgufType::U16: case GgufType::I16: return 2;
    case GgufType::U32: case GgufType::I32: case GgufType::F32: return 4;
    case GgufType::U64: case GgufType::I64: case GgufType::F64: return 8;
    default: return 0;
  }
}

const char* type_name(GgufType type) {
  // Indexed by the type's number without a bounds check, so the order must follow the format's
  // numbering from 0 to 12. read_gguf_value_type lets no higher number through.
  static constexpr const char* kNames[] = {"U8",     "I8",    "U16",  "I16", "U32", "I32", "F32",
                                           "Bool",   "String", "Array", "U64", "I64", "F64"};
  return kNames[static_cast<std::uint32_t>(type)];
}

std::string float_text(double v, bool single) {
  char buffer[64];
  // Narrowing back to float gives the shortest text for that precision: an F32 of 0.1 prints as
  // "0.1", where its widened double would print 0.10000000149011612.
  auto done = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v))
                     : std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, done.ptr);
  // Keeps whole numbers recognisable as floats: 3 becomes "3.0". A text with an exponent, and also
  // "inf" and "nan" through their n, is left alone.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Stops at the largest value where a sum would wrap, so an oversized offset cannot come out as a
// small one that looks valid.
std::uint64_t offset_plus(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The alignment "general.alignment" asks for when it is a usable 8-, 16- or
// 32-bit integer; 32 otherwise (a 0 included).
std::uint64_t alignment_of(const GgufHeader& header) {
  auto found = header.metadata.find("general.alignment");
  if (found == header.metadata.end()) return kFallbackAlignment;
  const GgufValue& v = found->second;
  std::uint64_t a = 0;
  switch (v.type) {
    case GgufType::U8: case GgufType::U16: case GgufType::U32: a = std::get<std::uint64_t>(v.v); break;
    // A negative value is mapped to 0, which the last line turns into the fallback; cast directly
    // it would become a huge alignment.
    case GgufType::I8: case GgufType::I16: case GgufType::I32: {
      const std::int64_t s = std::get<std::int64_t>(v.v);
      a = s < 0 ? 0 : static_cast<std::uint64_t>(s);
      break;
    }
    default: break;
  }
  return a == 0 ? kFallbackAlignment : a;
}

// The element type of an array, refused above 12 unless the limits leave an
// empty array's type unread (then checked once its length is known).
GgufRead<std::uint32_t> read_raw_type(GgufInput& in) {
  // The number goes back unchecked. read_gguf_value_type refuses a high one at once, while the
  // array case may have to wait for the length.
  std::uint32_t raw = 0;
  if (std::string e = read_le(in, raw, 4); !e.empty()) return gguf_failed<std::uint32_t>(e);
  return {raw, {}};
}

GgufRead<GgufType> refuse_value_type(GgufInput& in, std::uint32_t raw) {
  char text[64];
  // The width of 8 includes the "0x", so 13 prints as 0x00000d, with six digits and not eight.
  std::snprintf(text, sizeof text, "unrecognized value-type %#08x", raw);
  return gguf_fault<GgufType>(in, GgufFault::UnknownValueType, text);
}

}  // namespace

GgufRead<GgufType> read_gguf_value_type(GgufInput& in) {
  auto raw = read_raw_type(in);
  if (!raw) return gguf_failed<GgufType>(raw.error);
  if (*raw.value > 12) return refuse_value_type(in, *raw.value);
  return {static_cast<GgufType>(*raw.value), {}};
}

// By the names in gguf_type_info these are F32, F16, Q4_0, Q4_1, Q5_0 to Q8_K and BF16. Each has a
// row there with a block of at least 1, which read_gguf_tensor divides by; a number added here
// needs such a row too.
bool is_accepted_ggml_type(std::uint32_t type) { return type <= 3 || (type >= 6 && type <= 15) || type == 30; }

// Writes the type around the value, as in U32(32) or Array([U8(1), U8(2)]). The variant must hold
// what `type` says, since std::get throws otherwise; only a null array pointer is provided for and
// prints as empty.
std::string GgufValue::debug() const {
  std::string inner;
  switch (type) {
    case GgufType::U8: case GgufType::U16: case GgufType::U32: case GgufType::U64:
      inner = decimal(std::get<std::uint64_t>(v));
      break;
    case GgufType::Bool: inner = std::get<std::uint64_t>(v) ? "true" : "false"; break;
    case GgufType::I8: case GgufType::I16: case GgufType::I32: case GgufType::I64:
      inner = std::to_string(std::get<std::int64_t>(v));
      break;
    case GgufType::F32: inner = float_text(std::get<double>(v), true); break;
    case GgufType::F64: inner = float_text(std::get<double>(v), false); break;
    case GgufType::String: inner = "\"" + std::get<std::string>(v) + "\""; break;
    case GgufType::Array: {
      inner = "[";
      const auto& array = std::get<std::shared_ptr<Array>>(v);
      for (std::size_t i = 0; array && i < array->items.size(); ++i) inner += (i ? ", " : "") + array->items[i].debug();
      inner += "]";
      break;
    }
  }
  return std::string(type_name(type)) + "(" + inner + ")";
}

// Keeps a pointer to the file, so the RegularFile must outlive the input. That pointer being null
// is how read recognises an input made from memory.
GgufInput::GgufInput(const RegularFile& file, std::uint64_t length, const GgufLimits& limits)
    : file_(&file), length_(length), limits_(limits) {}
GgufInput::GgufInput(std::string_view bytes, const GgufLimits& limits)
    : memory_(bytes), length_(bytes.size()), limits_(limits) {}

std::string GgufInput::read(void* out, std::uint64_t n) {
  if (n == 0) return {};  // an empty text reads nothing, and may have no buffer
  // Checked once for the whole request, so the code below can count on n bytes within length_.
  // Moving to the end leaves nothing for later reads of a broken input.
  if (n > remaining()) {
    // Within the bytes the reading may use, none are left.
    note(GgufFault::PastTheEnd);
    position_ = length_;
    return kEarlyEnd;
  }
  char* to = static_cast<char*>(out);
  if (file_ == nullptr) {
    std::memcpy(to, memory_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return {};
  }
  while (n > 0) {
    // Copies what the buffer holds at this position and goes round again, so a request that
    // crosses the buffer's end is served in pieces: with 3 bytes left, an 8-byte number takes 3,
    // then 5 after a refill.
    if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_) {
      const std::uint64_t piece = std::min(n, buffer_start_ + buffer_length_ - position_);
      std::memcpy(to, buffer_.data() + (position_ - buffer_start_), static_cast<std::size_t>(piece));
      position_ += piece;
      to += piece;
      n -= piece;
      continue;
    }
    // Cleared so that a value found after a short read comes from that read. If it is still 0 the
    // file simply ended, and the message says so.
    errno = 0;
    if (n >= kGgufBuffer) {
      // Large reads (a tensor's bytes) go straight to their place.
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1ull << 30));
      const std::size_t got = read_file_at(*file_, position_, to, piece);
      position_ += got;
      to += got;
      n -= got;
      // The request was already held against length_, so fewer bytes than asked for means the file
      // is shorter than that length or could not be read.
      if (got < piece) {
        note(GgufFault::Short);
        return errno != 0 ? std::strerror(errno) : kEarlyEnd;
      }
      continue;
    }
    if (buffer_.empty()) buffer_.resize(kGgufBuffer);
    // The new buffer starts at the current position, not at a multiple of its size, and stops at
    // length_ so that nothing behind the permitted window is fetched. A refill that brings some
    // bytes but too few is used up, and the loop asks again.
    buffer_start_ = position_;
    buffer_length_ = read_file_at(*file_, position_, buffer_.data(),
                                  static_cast<std::size_t>(std::min(kGgufBuffer, length_ - position_)));
    if (buffer_length_ == 0) {
      note(GgufFault::Short);
      return errno != 0 ? std::strerror(errno) : kEarlyEnd;
    }
  }
  return {};
}

std::uint64_t gguf_min_value_size(GgufType type, std::uint32_t version) {
  // An empty text is just its length: 4 bytes in version 1, 8 later. An empty array adds 4 for its
  // element type, giving 8 and 12.
  if (type == GgufType::String) return version == 1 ? 4 : 8;
  if (type == GgufType::Array) return version == 1 ? 8 : 12;
  return width_of(type);
}

GgufRead<std::uint64_t> read_gguf_count(GgufInput& in, std::uint32_t version) {
  std::uint64_t count = 0;
  if (std::string e = read_le(in, count, version == 1 ? 4 : 8); !e.empty()) return gguf_failed<std::uint64_t>(e);
  return {count, {}};
}

namespace {

// A count (a text's length) from the bytes at hand, when they are there;
// false, and nothing taken, when they have to be fetched.
bool take_count(GgufInput& in, std::uint32_t version, std::uint64_t& out) {
  if (version == 1) {
    const char* at = in.take(4);
    if (at == nullptr) return false;
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    out = little_endian(v);
    return true;
  }
  const char* at = in.take(8);
  if (at == nullptr) return false;
  std::uint64_t v;
  std::memcpy(&v, at, 8);
  out = little_endian(v);
  return true;
}

// A text's length, held against `cap` and the bytes left.
GgufRead<std::uint64_t> read_text_length(GgufInput& in, std::uint32_t version, std::uint64_t cap) {
  auto length = read_gguf_count(in, version);
  if (!length) return length;
  const std::uint64_t n = *length.value;
  // The cap is tested before the bytes left, so a length that breaks both is reported as too long.
  // On success the position is at the text's first byte.
  if (n > cap)
    return gguf_fault<std::uint64_t>(in, GgufFault::StringTooLong,
                                     "gguf: string length " + decimal(n) + " exceeds max " + decimal(cap));
  if (n > in.remaining())
    return gguf_fault<std::uint64_t>(in, GgufFault::PastTheEnd,
                                     "gguf: string length " + decimal(n) + " exceeds remaining file bytes " +
                                         decimal(in.remaining()));
  return length;
}

}  // namespace

// `name` picks the tighter cap meant for keys and tensor names. Zero bytes at the end are dropped,
// so "ab" followed by two zeros gives "ab", but one in the middle stays.
GgufRead<std::string> read_gguf_string(GgufInput& in, std::uint32_t version, bool name) {
  auto length = read_text_length(in, version, name ? in.limits().max_name : in.limits().max_text);
  if (!length) return gguf_failed<std::string>(length.error);
  const std::uint64_t n = *length.value;
  // Sized from the file's own number, which is acceptable here because read_text_length has held
  // it against the cap and the bytes that are left.
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (std::string e = in.read(bytes.data(), n); !e.empty()) return gguf_failed<std::string>(e);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return {to_valid_utf8(bytes), {}};
}

// Reads one value of a type already known and leaves the position just behind it, whether kept or
// not. With `keep` false a text or array is stepped over and comes back without its contents,
// while plain numbers are read as usual.
GgufRead<GgufValue> read_gguf_value(GgufInput& in, std::uint32_t version, GgufType type, unsigned depth, bool keep) {
  using Out = GgufRead<GgufValue>;
  const GgufLimits& limits = in.limits();
  // With a maximum of 1 and only arrays counted, an array within an array (depth 1) passes and a
  // third level (depth 2) is refused, while numbers and texts at depth 2 are still read.
  if (depth > limits.max_depth && (!limits.depth_counts_arrays_only || type == GgufType::Array)) {
    // A narrower reading names too deep a nesting as a type it does not take.
    const GgufFault fault = limits.depth_counts_arrays_only ? GgufFault::UnknownValueType : GgufFault::Other;
    return gguf_fault<GgufValue>(in, fault, "gguf: value nesting depth exceeds max " + decimal(limits.max_depth));
  }
  GgufValue value;
  value.type = type;
  switch (type) {
    case GgufType::U8: case GgufType::U16: case GgufType::U32: case GgufType::U64: {
      std::uint64_t v = 0;
      if (std::string e = read_le(in, v, static_cast<unsigned>(width_of(type))); !e.empty()) return Out::failed(e);
      value.v = v;
      break;
    }
    case GgufType::I8: case GgufType::I16: case GgufType::I32: case GgufType::I64: {
      const unsigned width = static_cast<unsigned>(width_of(type));
      std::uint64_t raw = 0;
      if (std::string e = read_le(in, raw, width); !e.empty()) return Out::failed(e);
      // Moves the value's top bit to bit 63 and back, and the right shift of a signed number
      // copies the sign down: an I8 byte of 0xFE, shifted by 56 both ways, becomes -2.
      const unsigned shift = 64 - 8 * width;
      value.v = static_cast<std::int64_t>(raw << shift) >> shift;
      break;
    }
    case GgufType::F32: {
      std::uint32_t bits = 0;
      if (std::string e = read_le(in, bits, 4); !e.empty()) return Out::failed(e);
      float f;
      // Copies the bit pattern instead of converting the integer. Widening the float to double
      // afterwards loses nothing.
      std::memcpy(&f, &bits, 4);
      value.v = static_cast<double>(f);
      break;
    }
    case GgufType::F64: {
      std::uint64_t bits = 0;
      if (std::string e = read_le(in, bits, 8); !e.empty()) return Out::failed(e);
      double d;
      std::memcpy(&d, &bits, 8);
      value.v = d;
      break;
    }
    case GgufType::Bool: {
      std::uint8_t byte = 0;
      if (std::string e = read_le(in, byte, 1); !e.empty()) return Out::failed(e);
      if (byte > 1 && limits.strict_bools)
        return gguf_fault<GgufValue>(in, GgufFault::Other, "unexpected bool value " + decimal(byte));
      // A bool is held as 0 or 1 in the unsigned alternative, where debug looks for it; without
      // strict_bools a byte of 2 becomes 1.
      value.v = std::uint64_t{byte != 0};
      break;
    }
    case GgufType::String: {
      if (!keep) {
        auto length = read_text_length(in, version, limits.max_text);
        if (!length) return Out::failed(length.error);
        in.seek(in.position() + *length.value);
        break;
      }
      auto text = read_gguf_string(in, version);
      if (!text) return Out::failed(text.error);
      value.v = std::move(*text.value);
      break;
    }
    case GgufType::Array: {
      auto raw = read_raw_type(in);
      if (!raw) return Out::failed(raw.error);
      // Strict limits refuse the element type before the length is read. Otherwise the decision
      // waits, because an empty array may then carry any number there.
      if (*raw.value > 12 && !limits.empty_arrays_any_type) return Out::failed(refuse_value_type(in, *raw.value).error);
      auto length = read_gguf_count(in, version);
      if (!length) return Out::failed(length.error);
      const std::uint64_t n = *length.value;
      if (n > limits.max_array)
        return gguf_fault<GgufValue>(in, GgufFault::ArrayTooLong,
                                     "gguf: array length " + decimal(n) + " exceeds max " + decimal(limits.max_array));
      if (n > 0 && *raw.value > 12) return Out::failed(refuse_value_type(in, *raw.value).error);
      // An empty array is recorded with U8 elements whatever the file says, since its number may
      // lie outside the known types and must not be cast.
      const GgufType element = n > 0 ? static_cast<GgufType>(*raw.value) : GgufType::U8;
      // At most 2^30 × 12: no overflow.
      const std::uint64_t least = n * gguf_min_value_size(element, version);
      // Refuses an impossible length before any element is touched: 1000 texts in version 3 need
      // at least 8000 bytes for their lengths alone. For numbers the least size is the exact size.
      if (least > in.remaining())
        return gguf_fault<GgufValue>(in, GgufFault::PastTheEnd,
                                     "gguf: array of " + decimal(n) + " elements needs at least " + decimal(least) +
                                         " bytes, only " + decimal(in.remaining()) + " remaining");
      auto array = std::make_shared<GgufValue::Array>();
      array->element = element;
      // Skipping must not hide a nesting that a full reading would refuse. Where every value
      // counts towards the depth and the maximum is reached, the elements go to the recursive
      // call, which fails on the first one.
      const bool shallow = limits.depth_counts_arrays_only || n == 0 || depth < limits.max_depth;
      if (!keep && width_of(element) != 0 && shallow) {
        // Numbers not kept are passed over in one step: their bytes are
        // there (the least size above).
        in.seek(in.position() + least);
      } else if (!keep && element == GgufType::String && shallow) {
        // Texts not kept (a vocabulary of many thousand tokens) are passed
        // over by their lengths alone, each held against the caps.
        for (std::uint64_t i = 0; i < n; ++i) {
          // Remembered because take_count moves past a length it could read, even when that length
          // then fails one of the two tests beside it.
          const std::uint64_t at = in.position();
          std::uint64_t quick = 0;
          if (take_count(in, version, quick) && quick <= limits.max_text && quick <= in.remaining()) {
            in.seek(in.position() + quick);
            continue;
          }
          // A length to fetch, or one to refuse: the full reading says why.
          in.seek(at);
          auto text_length = read_text_length(in, version, limits.max_text);
          if (!text_length) return Out::failed(text_length.error);
          in.seek(in.position() + *text_length.value);
        }
      } else {
        // Grown as the elements arrive, never sized from the declared length.
        for (std::uint64_t i = 0; i < n; ++i) {
          // Elements that have to be read one by one but are not kept, such as inner arrays, are
          // dropped here after moving the position.
          auto item = read_gguf_value(in, version, element, depth + 1, keep);
          if (!item) return Out::failed(item.error);
          if (keep) array->items.push_back(std::move(*item.value));
        }
      }
      // An array that was not kept still carries its element type, with no items.
      value.v = std::move(array);
      break;
    }
  }
  return {std::move(value), {}};
}

GgufRead<GgufCounts> read_gguf_counts(GgufInput& in) {
  using Out = GgufRead<GgufCounts>;
  const GgufLimits& limits = in.limits();
  GgufCounts counts;
  std::uint32_t magic = 0;
  if (std::string e = read_le(in, magic, 4); !e.empty()) return Out::failed(e);
  // The swapped spelling passes too, but the fields behind it are read least significant byte
  // first all the same, so a version 3 stored the other way round reads as 0x03000000 and is
  // refused below.
  if (magic != kGgufMagic && magic != kGgufMagicSwapped) {
    char text[48];
    std::snprintf(text, sizeof text, "unknown magic 0x%08x", magic);
    return gguf_fault<GgufCounts>(in, GgufFault::NotGguf, text);
  }
  if (std::string e = read_le(in, counts.version, 4); !e.empty()) return Out::failed(e);
  if (counts.version < limits.lowest_version || counts.version > 3)
    return gguf_fault<GgufCounts>(in, GgufFault::Version, "gguf: unsupported magic/version Gguf/" + decimal(counts.version));
  auto tensor_count = read_gguf_count(in, counts.version);
  if (!tensor_count) return Out::failed(tensor_count.error);
  auto metadata_count = read_gguf_count(in, counts.version);
  if (!metadata_count) return Out::failed(metadata_count.error);
  counts.tensors = *tensor_count.value;
  counts.entries = *metadata_count.value;
  // Callers loop up to these counts, so both are capped before they are handed out and before they
  // enter the least-size sum.
  if (counts.tensors > limits.max_count)
    return gguf_fault<GgufCounts>(in, GgufFault::TooMany, "gguf: tensor_count " + decimal(counts.tensors) +
                                                              " exceeds max " + decimal(limits.max_count));
  if (counts.entries > limits.max_count)
    return gguf_fault<GgufCounts>(in, GgufFault::TooMany, "gguf: metadata_kv_count " + decimal(counts.entries) +
                                                              " exceeds max " + decimal(limits.max_count));
  // The sum below, for version 2 and later, takes 8 + 4 + 1 = 13 bytes an entry and 8 + 4 + 4 + 8
  // = 24 a tensor. Version 1 has 4-byte lengths, hence 9 and 20.
  if (!limits.least_header_size) return {counts, {}};
  // Key length, value type and the smallest value; name length, dimension
  // count, type and offset.
  const std::uint64_t least =
      counts.version == 1 ? counts.entries * 9 + counts.tensors * 20 : counts.entries * 13 + counts.tensors * 24;
  if (least > in.remaining())
    return gguf_fault<GgufCounts>(in, GgufFault::PastTheEnd,
                                  "gguf: header declares " + decimal(counts.tensors) + " tensors and " +
                                      decimal(counts.entries) + " metadata entries, needs at least " + decimal(least) +
                                      " bytes, only " + decimal(in.remaining()) + " remaining");
  return {counts, {}};
}

GgufRead<std::pair<std::string, GgufTensorEntry>> read_gguf_tensor_info(GgufInput& in, std::uint32_t version) {
  using Out = GgufRead<std::pair<std::string, GgufTensorEntry>>;
  auto name = read_gguf_string(in, version, true);
  if (!name) return Out::failed(name.error);
  std::uint32_t dim_count = 0;
  if (std::string e = read_le(in, dim_count, 4); !e.empty()) return Out::failed(e);
  // Tested before the loop, as the count comes straight from the file and decides how many sizes
  // are read and stored.
  if (dim_count > in.limits().max_dims)
    return gguf_fault<std::pair<std::string, GgufTensorEntry>>(
        in, GgufFault::Dimensions,
        "gguf: tensor '" + *name.value + "' has " + decimal(dim_count) + " dimensions, max is " +
            decimal(in.limits().max_dims));
  GgufTensorEntry entry;
  for (std::uint32_t d = 0; d < dim_count; ++d) {
    std::uint64_t size = 0;
    if (std::string e = read_le(in, size, version == 1 ? 4 : 8); !e.empty()) return Out::failed(e);
    entry.dims.push_back(size);
  }
  // GGUF lists the fastest-varying dimension first and entries hold it last: 4096, 32000 in the
  // file becomes 32000, 4096. The element count is the same either way.
  std::reverse(entry.dims.begin(), entry.dims.end());
  std::uint32_t type = 0;
  if (std::string e = read_le(in, type, 4); !e.empty()) return Out::failed(e);
  if (in.limits().accepted_tensor_types_only && !is_accepted_ggml_type(type))
    return gguf_fault<std::pair<std::string, GgufTensorEntry>>(in, GgufFault::Other,
                                                               "unknown dtype for tensor " + decimal(type));
  entry.type = static_cast<GgmlType>(type);
  // Eight bytes in version 1 too, unlike the dimensions. It counts from the header's data_offset,
  // not from the start of the file.
  if (std::string e = read_le(in, entry.offset, 8); !e.empty()) return Out::failed(e);
  return {std::pair{std::move(*name.value), std::move(entry)}, {}};
}

// Any failure drops the whole header; unlike the facts reading, a tensor table cut short is an
// error here.
GgufRead<GgufHeader> read_gguf_header(GgufInput& in) {
  using Out = GgufRead<GgufHeader>;
  auto counts = read_gguf_counts(in);
  if (!counts) return Out::failed(counts.error);
  GgufHeader header;
  header.version = counts.value->version;
  const std::uint32_t version = header.version;
  for (std::uint64_t i = 0; i < counts.value->entries; ++i) {
    auto key = read_gguf_string(in, version, true);
    if (!key) return Out::failed(key.error);
    auto type = read_gguf_value_type(in);
    if (!type) return Out::failed(type.error);
    auto value = read_gguf_value(in, version, *type.value, 0);
    if (!value) return Out::failed(value.error);
    // A repeated key keeps its last value, and a repeated tensor name below its last entry, so the
    // maps can hold fewer items than the counts declared.
    header.metadata.insert_or_assign(std::move(*key.value), std::move(*value.value));
  }
  for (std::uint64_t i = 0; i < counts.value->tensors; ++i) {
    auto info = read_gguf_tensor_info(in, version);
    if (!info) return Out::failed(info.error);
    header.tensors.insert_or_assign(std::move(info.value->first), std::move(info.value->second));
  }

  // Valid only directly after the last tensor info, where the position marks the end of the
  // header.
  const std::uint64_t at = in.position();
  const std::uint64_t alignment = alignment_of(header);
  const std::uint64_t rest = at % alignment;
  // Rounds up to the next multiple: a header ending at 100 with alignment 32 leaves a rest of 4
  // and puts the data at 100 + 28 = 128. One ending at 128 stays there.
  header.data_offset = rest == 0 ? at : offset_plus(at, alignment - rest);
  return {std::move(header), {}};
}

// Needs the header read from the same input. It seeks by itself, so tensors can be read in any
// order, and the earlier position is not restored. Its own refusals return a text without noting a
// fault.
GgufRead<GgufTensor> read_gguf_tensor(GgufInput& in, const GgufHeader& header, std::string_view name) {
  using Out = GgufRead<GgufTensor>;
  auto found = header.tensors.find(name);
  if (found == header.tensors.end()) return Out::failed("cannot find tensor info for " + std::string(name));
  const GgufTensorEntry& entry = found->second;
  const GgufTypeInfo info = gguf_type_info(static_cast<std::uint32_t>(entry.type));
  std::uint64_t elements = 1;
  for (std::uint64_t d : entry.dims)
    if (__builtin_mul_overflow(elements, d, &elements))
      return Out::failed("tensor " + std::string(name) + " has more elements than 64 bits count");
  // Only whole blocks are loaded: 100 elements of Q4_0 are refused, while 4096 make 128 blocks of
  // 18 bytes, 2304 in all.
  if (elements % info.block != 0)
    return Out::failed("the number of elements " + decimal(elements) + " is not divisible by the block size " +
                       decimal(info.block));
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(elements / info.block, info.block_bytes, &bytes))
    return Out::failed("tensor " + std::string(name) + " has more bytes than 64 bits count");
  const std::uint64_t start = offset_plus(header.data_offset, entry.offset);
  // A start at or behind the end leaves 0 bytes; subtracting without the test would wrap to a huge
  // remainder and let the size check pass.
  const std::uint64_t remaining = start < in.length() ? in.length() - start : 0;
  if (bytes > remaining)
    return Out::failed("tensor needs " + decimal(bytes) + " bytes at offset " + decimal(start) + ", only " +
                       decimal(remaining) + " remaining in file");
  GgufTensor tensor;
  tensor.type = entry.type;
  tensor.dims = entry.dims;
  // Comes after the check against the input's length, so a size declared by the file cannot demand
  // more memory than the input has bytes.
  tensor.bytes.resize(static_cast<std::size_t>(bytes));
  in.seek(start);
  if (std::string e = in.read(tensor.bytes.data(), bytes); !e.empty()) return Out::failed(e);
  return {std::move(tensor), {}};
}

}  // namespace quendral
