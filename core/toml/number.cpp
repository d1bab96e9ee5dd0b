/*
 * Converts parsed TOML values to fixed-width numbers and words the refusal when one does not fit.
 * The integer readers hand a limit and a type name to read_unsigned or read_signed, which separate
 * values out of range, wrong types and numbers too large to hold. The narrower readers then cast
 * the checked result down, and read_f32 builds on read_f64. The outcome is a NumberRead with
 * either a value or a problem, so callers test ok() before taking the value.
 */
#include "core/toml/number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quendral::toml {

namespace {

std::string u128_decimal(unsigned __int128 m) {
  std::string digits;
  // The body runs before the test so that zero gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), char('0' + int(m % 10)));
    m /= 10;
  } while (m != 0);
  return digits;
}

std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, end);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

NumberProblem plain(std::string_view text) { return {NumberProblem::Kind::Plain, std::string(text)}; }

// For an integer that was read but lies outside the target's range, such as 300 for a u8;
// type_problem covers values of the wrong kind.
NumberProblem value_problem(const Integer& n, std::string_view expected) {
  return {NumberProblem::Kind::Value,
          "invalid value: integer `" + n.decimal() + "`, expected " + std::string(expected)};
}

template <class T>
NumberRead<T> failed(NumberProblem p) {
  NumberRead<T> r;
  r.problem = std::move(p);
  return r;
}

template <class T>
NumberRead<T> success(T v) {
  NumberRead<T> r;
  r.value = v;
  return r;
}

template <class Out, class In>
NumberRead<Out> narrow(const NumberRead<In>& r) {
  // The cast loses nothing only because the caller passed the maximum of `Out` as the limit; a
  // larger limit would cut off high bits silently.
  if (!r.ok()) return failed<Out>(r.problem);
  return success<Out>(static_cast<Out>(*r.value));
}

// The problem of a number too wide for 64 bits, or of a non-integer.
NumberProblem not_integer(const Value& value, std::string_view expected) {
  // An integer beyond 128 bits gets the fixed overflow message. One between 64 and 128 bits is
  // reported as a wrong type, and its description then names the wider type.
  if (const Integer* n = value.as_integer()) {
    if (!n->fits_128()) return plain(kIntegerOverflowed);
    return type_problem(value, expected);
  }
  if (const Float* f = value.as_float(); f && f->overflowed) return plain(kFloatOverflowed);
  return type_problem(value, expected);
}

}  // namespace

std::string found_description(const Value& value) {
  switch (value.kind()) {
    case ValueKind::String: return "string \"" + *value.as_string() + "\"";
    case ValueKind::Integer: {
      const Integer& n = *value.as_integer();
      if (n.wide) return "integer";
      // The sign is left off a zero magnitude, so -0 is shown as 0.
      std::string text = "integer `" + (n.negative && n.magnitude != 0 ? "-" : std::string()) +
                         u128_decimal(n.magnitude) + "`";
      // Reached by integers outside both 64-bit ranges: 18446744073709551616, one past the u64
      // maximum, ends in "as u128".
      if (!n.fits_i64() && !n.fits_u64()) text += n.negative ? " as i128" : " as u128";
      return text;
    }
    case ValueKind::Float: return "floating point `" + float_text(value.as_float()->value) + "`";
    case ValueKind::Boolean: return std::string("boolean `") + (*value.as_bool() ? "true" : "false") + "`";
    case ValueKind::OffsetDateTime:
    case ValueKind::LocalDateTime:
    case ValueKind::LocalDate:
    case ValueKind::LocalTime: return "datetime";
    case ValueKind::Array: return "sequence";
    case ValueKind::Table: return "map";
  }
  return "value";
}

NumberProblem type_problem(const Value& value, std::string_view expected) {
  return {NumberProblem::Kind::Type,
          "invalid type: " + found_description(value) + ", expected " + std::string(expected)};
}

NumberRead<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view expected) {
  const Integer* n = value.as_integer();
  if (!n || (!n->fits_i64() && !n->fits_u64())) return failed<std::uint64_t>(not_integer(value, expected));
  // The signed view comes first so that negatives are caught: -1 is a value problem, not a huge
  // unsigned number. Values from 9223372036854775808 up do not fit it and are compared below as
  // u64.
  if (n->fits_i64()) {
    std::int64_t v = n->as_i64();
    if (v < 0 || static_cast<std::uint64_t>(v) > max) return failed<std::uint64_t>(value_problem(*n, expected));
    return success<std::uint64_t>(static_cast<std::uint64_t>(v));
  }
  if (n->as_u64() > max) return failed<std::uint64_t>(value_problem(*n, expected));
  return success<std::uint64_t>(n->as_u64());
}

NumberRead<std::int64_t> read_signed(const Value& value, std::int64_t min, std::int64_t max,
                                     std::string_view expected) {
  const Integer* n = value.as_integer();
  if (!n || (!n->fits_i64() && !n->fits_u64())) return failed<std::int64_t>(not_integer(value, expected));
  // A number that fits u64 but not i64 is still an integer, so it is a value out of range and not
  // a wrong type.
  if (!n->fits_i64()) return failed<std::int64_t>(value_problem(*n, expected));
  std::int64_t v = n->as_i64();
  if (v < min || v > max) return failed<std::int64_t>(value_problem(*n, expected));
  return success<std::int64_t>(v);
}

NumberRead<std::uint64_t> read_u64(const Value& value) {
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}
// The limit follows the platform's size_t, so a 32-bit build refuses values that a 64-bit one
// takes.
NumberRead<std::uint64_t> read_usize(const Value& value) {
  return read_unsigned(value, std::numeric_limits<std::size_t>::max(), "usize");
}
NumberRead<std::uint32_t> read_u32(const Value& value) {
  return narrow<std::uint32_t>(read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}
NumberRead<std::uint16_t> read_u16(const Value& value) {
  return narrow<std::uint16_t>(read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16"));
}
NumberRead<std::uint8_t> read_u8(const Value& value) {
  return narrow<std::uint8_t>(read_unsigned(value, std::numeric_limits<std::uint8_t>::max(), "u8"));
}
NumberRead<std::int64_t> read_i64(const Value& value) {
  return read_signed(value, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max(), "i64");
}

NumberRead<double> read_f64(const Value& value) {
  if (const Float* f = value.as_float()) {
    if (f->overflowed) return failed<double>(plain(kFloatOverflowed));
    return success<double>(f->value);
  }
  // Integers are accepted as floats but may be rounded: above 2^53 not all of them have a double,
  // and 9007199254740993 becomes 9007199254740992. Those beyond 64 bits are refused.
  if (const Integer* n = value.as_integer()) {
    if (n->fits_i64()) return success<double>(static_cast<double>(n->as_i64()));
    if (n->fits_u64()) return success<double>(static_cast<double>(n->as_u64()));
  }
  return failed<double>(not_integer(value, "f64"));
}

NumberRead<float> read_f32(const Value& value) {
  NumberRead<double> wide = read_f64(value);
  if (!wide.ok()) {
    // The message from read_f64 says "f64", so a type problem is worded again for f32; other
    // problems pass through unchanged.
    if (wide.problem.kind == NumberProblem::Kind::Type) return failed<float>(type_problem(value, "f32"));
    return failed<float>(wide.problem);
  }
  double d = *wide.value;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and the next power of two: from here
  // on, rounding gives an infinity.
  constexpr double kRoundsToInf = 3.4028235677973366e38;
  // A cast from a double outside the float range is undefined in C++, so the rounding is done by
  // hand. 3.4028235e38 is just over the largest float and comes down to it, while 1e39 becomes an
  // infinity.
  if (std::isfinite(d) && std::fabs(d) > kMax) {
    float inf = std::numeric_limits<float>::infinity();
    float big = std::numeric_limits<float>::max();
    float mag = std::fabs(d) >= kRoundsToInf ? inf : big;
    return success<float>(d < 0 ? -mag : mag);
  }
  // Builds the NaN anew with the sign of the input.
  if (std::isnan(d)) return success<float>(std::signbit(d) ? -std::numeric_limits<float>::quiet_NaN()
                                                            : std::numeric_limits<float>::quiet_NaN());
  return success<float>(static_cast<float>(d));
}

// Searches arrays and tables depth first and returns the first number too large to hold, in the
// order of the items. A value with none, including an empty array or table, gives nullopt.
std::optional<NumberProblem> overflow_inside(const Value& value) {
  if (const Integer* n = value.as_integer(); n && !n->fits_128()) return plain(kIntegerOverflowed);
  if (const Float* f = value.as_float(); f && f->overflowed) return plain(kFloatOverflowed);
  if (const Array* a = value.as_array()) {
    for (const Value& item : a->items)
      if (auto p = overflow_inside(item)) return p;
  }
  if (const Table* t = value.as_table()) {
    for (const Entry& e : t->entries)
      if (auto p = overflow_inside(e.value)) return p;
  }
  return std::nullopt;
}

}  // namespace quendral::toml
