/*
 * The tests read TOML numbers into C++ types of a given width and check either the value or the
 * exact wording of the refusal. A value is parsed from a one-line document, handed to a reader,
 * and the result is compared as a NumberRead holding a value or a problem. Parsing accepts numbers
 * of any size used here; it is the reader that reports a range or overflow problem.
 */
#include "core/toml/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/toml/document.h"

namespace quendral::toml {
namespace {

// The value of `x` in a one-line document.
Value value_of(const std::string& spelling) {
  // The result is a copy, since the document it was found in ends with this function. The spelling
  // must parse, which even 2^128 does.
  ParseResult r = Document::parse("x = " + spelling);
  EXPECT_TRUE(r.ok()) << spelling;
  return *r.document->find("x");
}

// Kept as text because no 64-bit type holds them: the first is one more than the largest u64, the
// second one more than the largest u128.
const std::string k2p64 = "18446744073709551616";        // 2^64
const std::string k2p128 = "340282366920938463463374607431768211456";  // 2^128

// Brings the narrower results to one type so a single table can check them all. The value stays
// empty when the reader refused, and the problem is copied either way.
template <class T>
NumberRead<std::uint64_t> widen(const NumberRead<T>& n) {
  NumberRead<std::uint64_t> out;
  if (n.ok()) out.value = *n.value;
  out.problem = n.problem;
  return out;
}

// u64 and usize results need no widening. A name that matches none of the four falls through to
// the u8 reader, so a new reader needs its own line here.
NumberRead<std::uint64_t> read_as(std::string_view reader, const Value& v) {
  if (reader == "u64") return read_u64(v);
  if (reader == "usize") return read_usize(v);
  if (reader == "u32") return widen(read_u32(v));
  if (reader == "u16") return widen(read_u16(v));
  return widen(read_u8(v));
}

TEST(TomlNumbers, UnsignedReadersGiveTheExactProblemTexts) {
  struct Case {
    const char* reader;
    std::string spelling;
    std::optional<std::uint64_t> value;
    std::string problem;
  };
  // The wording depends on size. Integers from -2^63 to 2^64-1 that miss the target range are an
  // invalid value; beyond that they are an invalid type, named as u128 or i128; from 2^128 on,
  // only the overflow is told.
  const Case cases[] = {
      {"u32", "0", 0, ""},
      {"u32", "4294967295", 4294967295u, ""},
      {"u32", "0xffff_ffff", 4294967295u, ""},
      {"u32", "-1", {}, "invalid value: integer `-1`, expected u32"},
      {"u32", "4294967296", {}, "invalid value: integer `4294967296`, expected u32"},
      {"u32", "18446744073709551615", {}, "invalid value: integer `18446744073709551615`, expected u32"},
      {"u64", "18446744073709551615", 18446744073709551615u, ""},
      {"u64", "-9223372036854775808", {}, "invalid value: integer `-9223372036854775808`, expected u64"},
      {"usize", "9223372036854775808", 9223372036854775808u, ""},
      {"u64", k2p64, {}, "invalid type: integer `18446744073709551616` as u128, expected u64"},
      {"u32", "-9223372036854775809", {}, "invalid type: integer `-9223372036854775809` as i128, expected u32"},
      {"u32", k2p128, {}, "integer number overflowed"},
      {"u64", "1e400", {}, "floating-point number overflowed"},
      {"u32", "1.5", {}, "invalid type: floating point `1.5`, expected u32"},
      {"u32", "inf", {}, "invalid type: floating point `inf`, expected u32"},
      {"u32", "\"7\"", {}, "invalid type: string \"7\", expected u32"},
      {"usize", "[1]", {}, "invalid type: sequence, expected usize"},
      {"u16", "65536", {}, "invalid value: integer `65536`, expected u16"},
      {"u8", "255", 255u, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.spelling);
    Value v = value_of(c.spelling);
    NumberRead<std::uint64_t> r = read_as(c.reader, v);
    EXPECT_EQ(r.value, c.value);
    // The problem text is compared only where a refusal is expected.
    if (!c.value) {
      EXPECT_EQ(r.problem.text, c.problem);
    }
  }
}

TEST(TomlNumbers, ProblemKindsFollowTheWording) {
  EXPECT_EQ(read_u32(value_of("-1")).problem.kind, NumberProblem::Kind::Value);
  EXPECT_EQ(read_u32(value_of("true")).problem.kind, NumberProblem::Kind::Type);
  EXPECT_EQ(read_u32(value_of(k2p64)).problem.kind, NumberProblem::Kind::Type);
  // The overflow message names no expected type, and so has a kind of its own.
  EXPECT_EQ(read_u32(value_of(k2p128)).problem.kind, NumberProblem::Kind::Plain);
}

TEST(TomlNumbers, SignedReader) {
  EXPECT_EQ(*read_i64(value_of("-9223372036854775808")).value, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read_i64(value_of("9223372036854775808")).problem.text,
            "invalid value: integer `9223372036854775808`, expected i64");
  // The caller gives both bounds and the wording of what was expected; -5 lies one below the lower
  // bound.
  EXPECT_EQ(read_signed(value_of("-5"), -4, 4, "a small integer").problem.text,
            "invalid value: integer `-5`, expected a small integer");
}

TEST(TomlNumbers, FloatReaders) {
  EXPECT_EQ(*read_f32(value_of("13")).value, 13.0f);
  // A double cannot hold 2^64-1 exactly; the literal and the reader both round it to 2^64, so they
  // compare equal.
  EXPECT_EQ(*read_f64(value_of("18446744073709551615")).value, 18446744073709551615.0);
  // 1e39 fits a double but lies above the largest float, about 3.4e38, and becomes infinity
  // without a problem. 1e400, further down, is too large even for a double and is refused.
  EXPECT_EQ(*read_f32(value_of("1e39")).value, std::numeric_limits<float>::infinity());
  EXPECT_EQ(*read_f32(value_of("-1e39")).value, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(*read_f32(value_of("-inf")).value, -std::numeric_limits<float>::infinity());
  NumberRead<float> nan = read_f32(value_of("-nan"));
  ASSERT_TRUE(nan.ok());
  // NaN equals nothing, not even itself, so it is checked by class and sign.
  EXPECT_TRUE(std::isnan(*nan.value) && std::signbit(*nan.value));
  EXPECT_EQ(read_f32(value_of("1e400")).problem.text, "floating-point number overflowed");
  EXPECT_EQ(read_f64(value_of("-1_0e400")).problem.text, "floating-point number overflowed");
  // Too small is no problem, unlike too large: the value simply becomes zero.
  EXPECT_EQ(*read_f64(value_of("1e-400")).value, 0.0);
  // Float readers take integers as well, but only up to the 64-bit range: 2^64-1 is read above,
  // 2^64 is refused.
  EXPECT_EQ(read_f32(value_of(k2p64)).problem.text, "invalid type: integer `18446744073709551616` as u128, expected f32");
  EXPECT_EQ(read_f32(value_of(k2p128)).problem.text, "integer number overflowed");
  EXPECT_EQ(read_f32(value_of("'x'")).problem.text, "invalid type: string \"x\", expected f32");
}

TEST(TomlNumbers, OverflowInsideSkippedValues) {
  // The search goes down through arrays and inline tables, here to a float four levels in.
  EXPECT_EQ(overflow_inside(value_of("{ a = [1, { b = 1e999 }] }"))->text, "floating-point number overflowed");
  EXPECT_EQ(overflow_inside(value_of("[" + k2p128 + "]"))->text, "integer number overflowed");
  // Nothing is found here: 2^64 still fits a u128, and `inf` is a value written on purpose, not an
  // overflow.
  EXPECT_FALSE(overflow_inside(value_of("[" + k2p64 + ", inf]")));
}

}  // namespace
}  // namespace quendral::toml
