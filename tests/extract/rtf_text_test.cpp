/*
 * Checks the conversion of RTF to plain UTF-8 text by calling rtf_to_text on short documents. A
 * table of cases covers characters, code pages, skipped groups and fields. The tests after it
 * cover what is refused, repeated footers and the two bounds, on nesting and on output size. Input
 * without a proper header gives no value, while a damaged or oversized document still gives the
 * text gathered so far.
 */
#include "core/extract/rtf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral {
namespace {

struct RtfCase {
  const char* name;
  std::string rtf;
  std::string text;
};

TEST(RtfText, DocumentsBecomeTheirText) {
  const RtfCase cases[] = {
      {"plain", R"({\rtf1 Hello})", "Hello"},
      {"empty", R"({\rtf})", ""},
      {"breaks", "{\\rtf1 a\\par b\\line c\\tab d\r\ne\\\nf}", "a\nb\nc\tde\nf"},
      {"table row", R"({\rtf1 A\cell B\cell\row})", "A\tB\t\n"},
      {"euro and its fallback", R"({\rtf1 \u8364?})", "\xE2\x82\xAC"},
      {"two fallbacks, a hex escape counting as one", R"({\rtf1\uc2 \u8364\'80?x})", "\xE2\x82\xAC" "x"},
      {"surrogate pair as negative numbers", R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},
      {"default code page", R"({\rtf1 caf\'e9})", "caf\xC3\xA9"},
      {"font in Cyrillic", R"({\rtf1{\fonttbl{\f1\fcharset204 Arial Cyr;}}\f1 \'e9})", "\xD0\xB9"},
      {"font in Shift_JIS", R"({\rtf1{\fonttbl{\f2\fcharset128 MS Gothic;}}\f2 \'82\'a0})", "\xE3\x81\x82"},
      {"tables and pictures are dropped",
       R"({\rtf1{\stylesheet{\s1 Heading;}}{\colortbl;\red0;}{\info{\title T}}{\pict abcd}X})", "X"},
      {"unknown starred destination", R"({\rtf1{\*\unknown junk}Y})", "Y"},
      {"hyperlink shows its result",
       R"({\rtf1{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}}})", "link"},
      {"overstrike shows its last argument", R"({\rtf1{\field{\*\fldinst EQ \\o(a,b)}{\fldrslt }}})", "b"},
      {"macro button shows its text", R"({\rtf1{\field{\*\fldinst MACROBUTTON Go Press here}{\fldrslt }}})",
       "Press here"},
      {"text after the last brace", R"({\rtf1 in}out)", "in"},
      {"cut inside a field instruction", R"({\rtf1 kept{\field{\*\fldinst HYPERLINK "x)", "kept"},
      {"footnote stands apart", R"({\rtf1 a{\footnote note}b})", "a\nnote\nb"},
      {"symbol-font bullet", "{\\rtf1 a\\u61623?b}", "a b"},
  };
  for (const RtfCase& c : cases) EXPECT_EQ(rtf_to_text(c.rtf).value_or("<none>"), c.text) << c.name;
}

// The header must stand at the very first byte, in lower case and whole, so even a byte order mark
// before it leads to a refusal.
TEST(RtfText, OnlyAnRtfHeaderIsRead) {
  EXPECT_FALSE(rtf_to_text(R"({\RTF1 Hello})").has_value());
  EXPECT_FALSE(rtf_to_text("\xEF\xBB\xBF{\\rtf1 Hello}").has_value());
  EXPECT_FALSE(rtf_to_text("{\\rt").has_value());
}

// Each section brings its own footer. The second, the same as the first, is left out, while the
// differing third is written.
TEST(RtfText, ARepeatedFooterIsWrittenOnce) {
  const std::string text =
      rtf_to_text(R"({\rtf1{\footer Page foot}One\sect{\footer Page foot}Two\sect{\footer Other}Three})").value();
  EXPECT_EQ(text.find("Page foot"), text.rfind("Page foot"));
  EXPECT_NE(text.find("Other"), std::string::npos);
  EXPECT_NE(text.find("Three"), std::string::npos);
}

TEST(RtfText, DeepNestingEndsQuietlyWithWhatCameBefore) {
  std::string rtf = "{\\rtf1 start";
  // The groups are opened and not closed. Reading stops at the depth limit before it reaches
  // "deep", and the text before the braces is kept.
  rtf.append(100001, '{');
  rtf += "deep";
  const auto text = rtf_to_text(rtf);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "start");
}

TEST(RtfText, OutputStopsAtItsCapOnACharacterBoundary) {
  std::string rtf = "{\\rtf1 ";
  // Each escape yields a euro sign of three bytes, 4,500,000 bytes in all, to run past the cap.
  for (int i = 0; i < 1500000; ++i) rtf += "\\u8364?";
  const std::string text = rtf_to_text(rtf).value();
  EXPECT_LE(text.size(), RTF_TEXT_CAP);
  // The cut may give up at most three bytes below the cap, and a length divisible by three shows
  // that no euro sign was split.
  EXPECT_GT(text.size(), RTF_TEXT_CAP - 4);
  EXPECT_EQ(text.size() % 3, 0u);
}

}  // namespace
}  // namespace quendral
