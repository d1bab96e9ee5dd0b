/*
 * Turns parsed JSON values into C++ values, or into an InvalidInput error saying what was found
 * and what was expected. A reader tests the value's kind first; a mismatch goes through
 * invalid_type, which has describe word the value and decode_error build the error. Integers share
 * the range check in read_unsigned. Kinds are not converted into one another, except that the two
 * floating-point readers also accept integers.
 */
#include "core/helper/value_readers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quendral::helper {

namespace {

// Errors quote at most this much of a string, cut at a character boundary.
constexpr std::size_t kQuoted = 48;

// Text of up to 48 bytes is quoted whole. In a longer one, if byte 48 is a UTF-8 continuation
// byte, the cut moves back to the start of that character, so the message never ends in half a
// character.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  if (text.size() > kQuoted) {
    std::size_t cut = kQuoted;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    out.append(text.substr(0, cut));
    out += "…";
  } else {
    out.append(text);
  }
  out += '"';
  return out;
}

}  // namespace

Error decode_error(std::string text) { return Error::io(IoKind::InvalidInput, std::move(text)); }

std::string describe(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return v.flag ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::unsigned_integer: return "integer `" + std::to_string(v.unsigned_value) + "`";
    case JsonValue::Kind::negative_integer:
      // Negative zero has to be spelt out, since an integer 0 would print without its sign.
      return v.negative_value == 0 ? "integer `-0`" : "integer `" + std::to_string(v.negative_value) + "`";
    case JsonValue::Kind::floating: {
      // Quotes the number's own text rather than a formatted value, so the message shows the
      // digits as they were given, up to 48 bytes.
      std::string_view t = v.text;
      return "floating point `" + std::string(t.substr(0, kQuoted)) + "`";
    }
    case JsonValue::Kind::string: return "string " + quote_text(v.text);
    case JsonValue::Kind::array: return "sequence";
    case JsonValue::Kind::object: return "map";
  }
  // Reached only if `kind` holds something outside the enumeration.
  return "value";
}

// For example: invalid type: string "abc", expected u32.
Error invalid_type(const JsonValue& found, std::string_view expected) {
  return decode_error("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view name) { return decode_error("missing field `" + std::string(name) + "`"); }

Error duplicate_field(std::string_view name) {
  return decode_error("duplicate field `" + std::string(name) + "`");
}

// Lists the names in the order given, each in backquotes and parted by commas: expected one of
// `a`, `b`.
Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant " + quote_text(name) + ", expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += '`';
    text += names[i];
    text += '`';
  }
  return decode_error(std::move(text));
}

Result<bool> read_bool(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::boolean) return invalid_type(v, "a boolean");
  return v.flag;
}

// `max` is itself allowed. A whole number out of range is an invalid value, anything else an
// invalid type: 300 read as u8 gives "invalid value: integer `300`, expected u8".
Result<std::uint64_t> read_unsigned(const JsonValue& v, std::uint64_t max, std::string_view type) {
  if (v.kind == JsonValue::Kind::unsigned_integer) {
    if (v.unsigned_value > max)
      return decode_error("invalid value: " + describe(v) + ", expected " + std::string(type));
    return v.unsigned_value;
  }
  // Negative integers are refused whatever `max` is, and that includes -0.
  if (v.kind == JsonValue::Kind::negative_integer)
    return decode_error("invalid value: " + describe(v) + ", expected " + std::string(type));
  return invalid_type(v, type);
}

Result<std::uint32_t> read_u32(const JsonValue& v) {
  auto n = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return std::move(n).error();
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint8_t> read_u8(const JsonValue& v) {
  auto n = read_unsigned(v, std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!n) return std::move(n).error();
  return static_cast<std::uint8_t>(*n);
}

Result<float> read_f32(const JsonValue& v) {
  switch (v.kind) {
    // Large integers are rounded to what a float can hold: 16777217 becomes 16777216.
    case JsonValue::Kind::unsigned_integer: return static_cast<float>(v.unsigned_value);
    case JsonValue::Kind::negative_integer: return static_cast<float>(v.negative_value);
    case JsonValue::Kind::floating: {
      // Read from the text: going through the 64-bit value first could
      // round twice.
      float f = 0;
      const char* first = v.text.data();
      const char* last = first + v.text.size();
      auto [end, ec] = std::from_chars(first, last, f);
      // Accepted only if the whole text was used; otherwise the 64-bit value decides below.
      if (ec == std::errc() && end == last) return f;
      constexpr float kLargest = std::numeric_limits<float>::max();
      // A number too large for a float becomes the largest finite one with its sign kept, so 1e39
      // does not turn into infinity. One too small, such as 1e-50, falls through to the cast and
      // becomes 0.
      if (std::fabs(v.float_value) > kLargest) return std::copysign(kLargest, static_cast<float>(v.float_value));
      return static_cast<float>(v.float_value);
    }
    default: return invalid_type(v, "f32");
  }
}

Result<double> read_f64(const JsonValue& v) {
  switch (v.kind) {
    // Integers beyond 2^53 may be rounded.
    case JsonValue::Kind::unsigned_integer: return static_cast<double>(v.unsigned_value);
    case JsonValue::Kind::negative_integer: return static_cast<double>(v.negative_value);
    case JsonValue::Kind::floating: return v.float_value;
    default: return invalid_type(v, "f64");
  }
}

Result<std::string> read_text(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::string) return invalid_type(v, "a string");
  return v.text;
}

Result<std::filesystem::path> read_path(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::string) return invalid_type(v, "path string");
  return std::filesystem::path(v.text);
}

// The span points into `v.elements`, so `v` must outlive it and stay unchanged. Only the number of
// elements is checked; their kinds are left to the caller.
Result<std::span<const JsonValue>> read_tuple(const JsonValue& v, std::size_t size) {
  const std::string expected = "a tuple of size " + std::to_string(size);
  if (v.kind != JsonValue::Kind::array) return invalid_type(v, expected);
  // The count must match exactly: an array of 3 where 2 are wanted gives "invalid length 3,
  // expected a tuple of size 2".
  if (v.elements.size() != size)
    return decode_error("invalid length " + std::to_string(v.elements.size()) + ", expected " + expected);
  return std::span<const JsonValue>(v.elements);
}

}  // namespace quendral::helper
