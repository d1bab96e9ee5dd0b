#include "app/ui/text_fit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace quendral {
namespace {

using Lines = std::vector<std::string>;

TEST(TextWidth, MeasuresTheTextAsItStands) {
  struct Case {
    std::string text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"a\tb", 2},                 // control characters take no column
      {"中文字", 6},               // wide
      {"\xF0\x9F\x98\x80x", 3},    // emoji presentation is two columns
      {"e\xCC\x81", 1},            // combining acute adds nothing
      {"\x1b[1m\xC2\x9B", 3},      // ESC and C1 CSI count 0
  };
  for (const auto& c : cases) EXPECT_EQ(text_width(c.text), c.width) << c.text;
}

TEST(PadOrCutToWidth, GivesExactlyTheWidth) {
  struct Case {
    std::string text;
    size_t width;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc  "},
      {"abcdef", 4, "abc…"},
      {"abcdef", 6, "abcdef"},
      {"中文字", 4, "中… "},          // the next wide character would overshoot
      {"中文字", 5, "中文…"},
      {"", 3, "   "},
      {"", 0, ""},
      {"abc", 0, "…"},                // the one case wider than asked
      {"abc", 1, "…"},
      {"a\tb", 5, "a?b  "},           // control characters show as "?"
      {"a\r\nb\x1b", 3, "a?…"},
      {"e\xCC\x81x", 2, "e\xCC\x81x"},  // combining marks stay with their letter
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3, "\xF0\x9F\x98\x80…"},
  };
  for (const auto& c : cases) {
    std::string got = pad_or_cut_to_width(c.text, c.width);
    EXPECT_EQ(got, c.want) << c.text << " / " << c.width;
    if (c.width > 0 || c.text.empty()) {
      EXPECT_EQ(text_width(got), c.width) << c.text;
    }
  }
}

TEST(CutStartToWidth, KeepsTheEndVisible) {
  struct Case {
    std::string text;
    size_t width;
    std::string want;
  } cases[] = {
      {"/home/user/projects/document", 10, "…/document"},
      {"short", 10, "short"},         // fits: unchanged and unpadded
      {"short", 0, "…"},
      {"", 0, ""},
      {"abcdef", 1, "…"},
      {"文字文字", 4, "…字"},        // a wide character that does not fit stops the walk
      {"文字文字", 5, "…文字"},
      {"a\tb", 3, "a?b"},             // sanitised even when it fits
      {"abc\x1b", 3, "…c?"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_start_to_width(c.text, c.width), c.want) << c.text << " / " << c.width;
}

// A family emoji joined by ZWJ takes six columns and is cut whole or not
// at all, by each of the cuts: a joiner left beside the "…" makes a
// terminal join the two into one cell.
// A family emoji: three people joined by ZWJ.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

TEST(TextFit, CutsTakeOrLeaveJoinedClustersWhole) {
  const std::string& family = kFamily;
  const std::string text = "aa" + family + "bbbb";
  struct Case {
    std::string (*cut)(std::string_view, size_t);
    size_t width;
    std::string want;
  } cases[] = {
      {pad_or_cut_to_width, 5, "aa…  "},  // the family would overshoot: left out, padded
      {pad_or_cut_to_width, 9, "aa" + family + "…"},
      {cut_start_to_width, 8, "…bbbb"},
      {cut_start_to_width, 11, "…" + family + "bbbb"},
      {cut_middle_to_width, 9, "aa…bbbb"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cut(text, c.width), c.want) << c.width << ": " << c.want;
}

TEST(WrapToWidth, BreaksAtSpacesAndInsideLongRuns) {
  struct Case {
    std::string text;
    size_t width;
    Lines want;
  } cases[] = {
      {"one two three", 8, {"one two", "three"}},
      {"abcdefghijkl", 3, {"abcdefgh", "ijkl"}},  // widths below 8 count as 8
      {"", 20, {}},
      {"   ", 20, {}},
      {"          a", 8, {"", " a"}},            // spaces run past the width, then a line is finished
      {"the quick brown fox jumps", 10, {"the quick", "brown fox", "jumps"}},
      {"a  b", 8, {"a  b"}},
      {"trailing   ", 8, {"trailing"}},
      // wide characters break one by one, without first moving the run down
      {"ab 中文中文中文", 8, {"ab 中文", "中文中文"}},
      {"tab\there", 8, {"tab\there"}},             // only U+0020 breaks; tabs take no column
      {"wordwordword end", 8, {"wordword", "word end"}},
      // characters joined into one cluster go down whole
      {"abcd" + kFamily, 8, {"abcd", kFamily}},
      {"ab " + kFamily + kFamily, 10, {"ab " + kFamily, kFamily}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_to_width(c.text, c.width), c.want) << c.text << " / " << c.width;
}

// Parts stay whole where they fit on a line; one wider than a line is
// wrapped, and the parts after it go on from its last line.
TEST(WrapPartsToWidth, BreaksBetweenThePartsFirst) {
  struct Case {
    std::vector<std::string> parts;
    size_t width;
    Lines want;
  } cases[] = {
      {{"one two", "three"}, 20, {"one two \u00b7 three"}},
      {{"one two", "three four"}, 12, {"one two", "three four"}},
      {{"a", "b", "c"}, 9, {"a \u00b7 b \u00b7 c"}},
      {{"a", "b", "c"}, 8, {"a \u00b7 b", "c"}},
      {{"a long part of words", "b"}, 10, {"a long", "part of", "words \u00b7 b"}},
      {{"", "a", ""}, 8, {"a"}},
      {{}, 8, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrap_parts_to_width(c.parts, " \u00b7 ", c.width), c.want) << ::testing::PrintToString(c.parts);
}

TEST(WrapToWidth, NoLineEndsInWhiteSpace) {
  // U+3000 (ideographic space) and the no-break space are white space too.
  Lines lines = wrap_to_width("alpha\xE3\x80\x80 beta\xC2\xA0 gamma delta epsilon", 9);
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_NE(line.back(), ' ') << line;
    EXPECT_FALSE(line.ends_with("\xE3\x80\x80")) << line;
    EXPECT_FALSE(line.ends_with("\xC2\xA0")) << line;
  }
}

// Texts of mixed widths, cut and wrapped at every width up to past their own.
const std::string kMixed[] = {
    "plain words of ascii text",
    "中文 mixed with 日本語の文 and ｆｕｌｌ",
    "e\xCC\x81t\xC3\xA9 \xF0\x9F\x98\x80\xF0\x9F\x98\x80 emoji    runs",
    "ctl\x1b[0m and\ttabs\r\n",
    "averyveryverylongwordwithoutanyspaceatall x",
};

TEST(TextFit, ResultsStayWithinTheirWidth) {
  auto without_spaces = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
  };
  for (const auto& text : kMixed) {
    for (size_t width = 1; width <= text.size() + 2; ++width) {
      EXPECT_EQ(text_width(pad_or_cut_to_width(text, width)), width) << text << " / " << width;
      std::string tail = cut_start_to_width(text, width);
      EXPECT_LE(text_width(tail), width) << text << " / " << width;
      EXPECT_GE(text_width(tail) + 2, std::min(width, text_width(text)))  // at most a wide character short
          << text << " / " << width;

      Lines lines = wrap_to_width(text, width);
      std::string joined;
      for (const auto& line : lines) {
        EXPECT_LE(text_width(line), std::max<size_t>(width, 8)) << text << " / " << width << ": " << line;
        joined += line;
      }
      EXPECT_EQ(without_spaces(joined), without_spaces(text)) << text << " / " << width;
    }
  }
}

}  // namespace
}  // namespace quendral
