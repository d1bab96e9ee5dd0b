#include "core/base/utf8.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

constexpr std::string_view kMark = "\xEF\xBF\xBD";

TEST(Utf8, DecodingOneSequenceGivesItsCodePointAndLengthOrNothing) {
  struct Case {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9x", U'\u00E9', 2},
      {"\xE4\xB8\xAD", U'\u4E2D', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xE4\xB8", 0, 0},          // cut off
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\x80", 0, 0},              // a lone continuation byte
  };
  for (const Case& c : cases) {
    const Utf8Sequence got = decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(got.code_point, c.code_point) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, BrokenSequencesBecomeOneMarkEach) {
  struct Case {
    std::string_view bytes;
    std::string want;
    std::size_t first_bad;
  };
  const std::string m(kMark);
  const Case cases[] = {
      {"plain", "plain", std::string_view::npos},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", std::string_view::npos},
      {"a\xFF" "b", "a" + m + "b", 1},                  // a byte that starts nothing
      {"a\x80\x80", "a" + m + m, 1},                    // lone continuation bytes
      {"\xE4\xB8", m, 0},                               // cut off at the end
      {"\xE4\xB8x", m + "x", 0},                        // cut off in the middle
      {"\xC0\xAF", m + m, 0},                           // overlong two-byte form
      {"\xE0\x80\xAF", m, 0},                           // overlong three-byte form
      {"\xED\xA0\x80", m, 0},                           // a surrogate
      {"\xF4\x90\x80\x80", m, 0},                       // past U+10FFFF
      {"ok\xF5\x80", "ok" + m + m, 2},                  // no lead byte above F4
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.want) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_bad) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(from_code_points(to_code_points(c.bytes)), c.want);
  }
}

// Long runs of ASCII are checked a word at a time: a fault at any offset
// in or after such a run is still found where it is.
TEST(Utf8, FindsTheFaultAfterAnyLengthOfAscii) {
  for (std::size_t run = 0; run < 20; ++run) {
    const std::string ascii(run, 'a');
    EXPECT_EQ(first_invalid_utf8(ascii), std::string_view::npos) << run;
    EXPECT_EQ(first_invalid_utf8(ascii + "\xFF" + std::string(9, 'b')), run) << run;
    EXPECT_EQ(first_invalid_utf8(ascii + "\xE4\xB8"), run) << run;
    EXPECT_EQ(first_invalid_utf8(ascii + "\xC3\xA9" + std::string(9, 'b') + "\x80"), run + 11) << run;
  }
}

TEST(Utf8, CodePointsRoundTripAndEncodeEveryLength) {
  const std::u32string points = U"a\u00E9\u4E2D\U0001F600";
  const std::string text = from_code_points(points);
  EXPECT_EQ(text, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(to_code_points(text), points);
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
}

}  // namespace
}  // namespace quendral
