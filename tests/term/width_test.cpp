#include "app/term/width.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "core/base/utf8.h"

#include <string>
#include <vector>

namespace quendral::term {
namespace {

TEST(DisplayWidth, CountsColumnsPerCharacter) {
  struct Case {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a b~", 4},
      {"中文", 4},                          // wide
      {"ＡＢ", 4},                          // fullwidth
      {"\xF0\x9F\x98\x80", 2},              // emoji
      {"e\xCC\x81", 1},                     // e + combining acute
      {"\x1b[31mred", 7},                   // ESC counts 0, the rest as printed
      {"a\tb\r\n", 2},                      // C0 controls count 0
      {"\x7f\xC2\x85\xC2\x9F", 0},          // DEL and C1 controls count 0
      {"\xC2\xA0", 1},                      // no-break space
      {"\xE2\x80\xA6", 1},                  // ellipsis
      {"\xE2\x80\x8B", 0},                  // zero-width space
      {"\xFF\xFE", 2},                      // broken bytes show as U+FFFD, one column each
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << "text: " << c.text;
}

TEST(DisplayWidth, FrameCharactersMeasureAsTheLibraryDoes) {
  // Latin letters, box drawing, block elements, private-use icons, common
  // punctuation and arrows are answered without the library: the same widths.
  for (auto [first, last] : {std::pair<char32_t, char32_t>{0xa0, 0x24f}, {0x2500, 0x259f}, {0xe000, 0xf8ff},
                             {0x2010, 0x2027}, {0x2030, 0x205e}, {0x2190, 0x21ff}})
    for (char32_t c = first; c <= last; ++c)
      ASSERT_EQ(char_width(c), utf8proc_charwidth(static_cast<utf8proc_int32_t>(c))) << std::hex << static_cast<unsigned>(c);
}

std::vector<std::pair<std::string, int>> clusters(std::string_view text) {
  std::vector<std::pair<std::string, int>> out;
  GraphemeIterator it(text);
  for (Grapheme g; it.next(g);) out.emplace_back(std::string(g.text), g.width);
  return out;
}

TEST(GraphemeIterator, GroupsWhatTheEyeSeesAsOneCharacter) {
  using V = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(clusters("ab"), (V{{"a", 1}, {"b", 1}}));
  EXPECT_EQ(clusters("e\xCC\x81x"), (V{{"e\xCC\x81", 1}, {"x", 1}}));
  EXPECT_EQ(clusters("中a"), (V{{"中", 2}, {"a", 1}}));
  // A family emoji joined with ZWJ is one cluster, as wide as its three
  // people: the columns display_width counts for it.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  EXPECT_EQ(clusters(family + "!"), (V{{family, 6}, {"!", 1}}));
  // A flag: two regional indicators.
  EXPECT_EQ(clusters("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), (V{{"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2}}));
  EXPECT_TRUE(clusters("").empty());
}

TEST(GraphemeIterator, ClustersAreAsWideAsTheTextMeasures) {
  // Whatever a cluster holds, its cells add up to the text's display width.
  for (const std::string text : {
           "fam\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.txt",  // ZWJ family
           "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8",  // a Hangul syllable as its three jamo
           "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",       // a thumb with a skin tone
           "\xE2\x9D\xA4\xEF\xB8\x8F",                 // a heart with the emoji selector
           "e\xCC\x81\xE4\xB8\xAD\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
       }) {
    size_t cells = 0;
    GraphemeIterator it(text);
    for (Grapheme g; it.next(g);) cells += static_cast<size_t>(g.width);
    EXPECT_EQ(cells, display_width(text)) << text;
  }
}

TEST(GraphemeIterator, FrameTextSplitsAsTheLibrarySplitsIt) {
  // Latin letters, box drawing, private-use icons, common punctuation and
  // arrows are split without the library; every pair of them, also after a
  // combining mark, must split as the library's own rules do.
  std::vector<char32_t> chars;
  for (char32_t c = 0; c <= 0x24f; ++c) chars.push_back(c);
  for (char32_t c = 0x2500; c <= 0x259f; ++c) chars.push_back(c);
  for (char32_t c = 0x2010; c <= 0x2027; ++c) chars.push_back(c);
  for (char32_t c = 0x2030; c <= 0x205e; ++c) chars.push_back(c);
  for (char32_t c = 0x2190; c <= 0x21ff; ++c) chars.push_back(c);
  for (char32_t c = 0xe000; c <= 0xf8ff; c += 97) chars.push_back(c);
  chars.push_back(0xf8ff);
  for (char32_t a : chars)
    for (char32_t b : chars) {
      std::string pair;
      append_utf8(pair, a);
      append_utf8(pair, b);
      utf8proc_int32_t state = 0;
      const bool library_breaks =
          utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(a), static_cast<utf8proc_int32_t>(b), &state);
      for (const std::string lead : {"", "e\xCC\x81"})
        ASSERT_EQ(clusters(lead + pair).size(), (lead.empty() ? 0u : 1u) + (library_breaks ? 2u : 1u))
            << std::hex << static_cast<unsigned>(a) << " " << static_cast<unsigned>(b);
    }
}

TEST(GraphemeIterator, BrokenBytesAreSingleInvalidClusters) {
  GraphemeIterator it("a\xE4\xB8z");
  std::vector<bool> valid;
  std::string joined;
  for (Grapheme g; it.next(g);) {
    valid.push_back(g.valid);
    joined += g.text;
  }
  EXPECT_EQ(joined, "a\xE4\xB8z");  // every byte is visited once
  EXPECT_EQ(valid, (std::vector<bool>{true, false, false, true}));
}

}  // namespace
}  // namespace quendral::term
