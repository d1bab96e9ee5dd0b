#include "core/text/white_space.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace quendral {
namespace {

TEST(WhiteSpace, EveryCodePointAsIcuSees) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(is_white_space(static_cast<char32_t>(c)), static_cast<bool>(u_isUWhiteSpace(c))) << std::hex << c;
}

TEST(WhiteSpace, TrimTakesWhiteSpaceOffBothEnds) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\xE3\x80\x80name\xE2\x80\xA8", "name"},               // ideographic space, line separator
      {"\xC2\xA0\xC2\x85x\xE1\x9A\x80", "x"},                 // no-break space, next line, ogham space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero width space is no white space
      {"\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},                     // nor the Mongolian vowel separator
      {" \xE3\x80", "\xE3\x80"},                              // a cut-off sequence stays
      {"\xFF \xE3\x80\x80", "\xFF"},                          // broken bytes are not white space
      {"\xE2\x80 \xE2\x80\xA8", "\xE2\x80"},                  // nor is a broken start of a space
      {"\x80\xE3\x80\x80", "\x80"},                           // a stray continuation byte before one
      {"a", "a"},                                             // visible ends: nothing to look at
      {"~a\x7F", "~a\x7F"},                                   // delete is no white space
      {"a\xE3\x80\x80", "a"},                                  // one visible end is not enough
      {"\xC2\xA0!", "!"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace quendral
