#pragma once
// Checked reading of TOML numbers into machine types. A value that does not
// fit gives a problem in one of three forms, whose texts the configuration
// loader recognises by their wording:
//   type:  "invalid type: <what was found>, expected <expectation>"
//   value: "invalid value: integer `<n>`, expected <expectation>"
//   plain: "integer number overflowed" / "floating-point number overflowed"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/toml/value.h"

namespace quendral::toml {

inline constexpr std::string_view kIntegerOverflowed = "integer number overflowed";
inline constexpr std::string_view kFloatOverflowed = "floating-point number overflowed";

struct NumberProblem {
  enum class Kind { Type, Value, Plain };
  Kind kind = Kind::Plain;
  std::string text;
  bool operator==(const NumberProblem&) const = default;
};

template <class T>
struct NumberRead {
  std::optional<T> value;
  NumberProblem problem;  // meaningful when value is empty
  bool ok() const { return value.has_value(); }
};

// What a value is, for type problems: "string \"x\"", "integer `5`",
// "floating point `1.5`", "boolean `true`", "datetime", "sequence", "map".
std::string found_description(const Value& value);
// "invalid type: <found>, expected <expected>".
NumberProblem type_problem(const Value& value, std::string_view expected);

// An unsigned integer from 0 to `max`. An integer is tried as a signed
// 64-bit number, then as an unsigned one; out of range it is a value problem,
// within 128 bits a type problem, beyond that "integer number overflowed".
// A float is a type problem unless it overflowed ("floating-point number
// overflowed"); anything else is a type problem.
NumberRead<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view expected);
// A signed integer from `min` to `max`, by the same rules.
NumberRead<std::int64_t> read_signed(const Value& value, std::int64_t min, std::int64_t max,
                                     std::string_view expected);

NumberRead<std::uint64_t> read_u64(const Value& value);    // expectation "u64"
NumberRead<std::uint64_t> read_usize(const Value& value);  // expectation "usize"
NumberRead<std::uint32_t> read_u32(const Value& value);    // expectation "u32"
NumberRead<std::uint16_t> read_u16(const Value& value);    // expectation "u16"
NumberRead<std::uint8_t> read_u8(const Value& value);      // expectation "u8"
NumberRead<std::int64_t> read_i64(const Value& value);     // expectation "i64"

// A float as written (an overflowed spelling is a plain problem); an integer
// becomes the nearest float. f32 narrows to the nearest 32-bit float, going
// to an infinity of the same sign beyond its range.
NumberRead<double> read_f64(const Value& value);  // expectation "f64"
NumberRead<float> read_f32(const Value& value);   // expectation "f32"

// The first number anywhere inside `value` (itself included) that no reader
// can take: an integer wider than 128 bits or a float that overflowed.
std::optional<NumberProblem> overflow_inside(const Value& value);

}  // namespace quendral::toml
