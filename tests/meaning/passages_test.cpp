/*
 * Checks how text is cut into passages, which passages are kept, and how stored vectors shrink to
 * sign bits. Numbered words let each expected window be written as a range, so a shifted boundary
 * shows up as the wrong words. The splitting cases go through split_text_into_passages; the byte
 * limit is also checked on a bare PassageSplitter, whose last passage is collected only after
 * emit_section has run. The mask and sign-bit checks stand alone and share no state with the rest.
 */
#include "core/meaning/passages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral {
namespace {

std::string words(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (text.empty() ? "" : " ") + std::string("word") + std::to_string(i);
  return text;
}

TEST(Passages, PlainWordsRunInOverlappingWindowsOfOneHundredAndTwenty) {
  // Each window starts 100 words after the one before, so 20 words repeat: 1 to 120, 101 to 220,
  // 201 to 300. The third reaches the end of the text and is the last.
  const auto passages = split_text_into_passages(words(1, 300), false);
  ASSERT_EQ(passages.size(), 3u);
  EXPECT_EQ(passages[0].text, words(1, 120));
  EXPECT_EQ(passages[1].text, words(101, 220));
  EXPECT_EQ(passages[2].text, words(201, 300));
  EXPECT_TRUE(passages[0].starts);
  EXPECT_FALSE(passages[1].starts);
  EXPECT_FALSE(passages[2].starts);
  EXPECT_EQ(passages[0].heading, "");
  // A text that ends right after a window leaves no passage of repeated words.
  EXPECT_EQ(split_text_into_passages(words(1, 120), false).size(), 1u);
}

TEST(Passages, MarkdownHeadingsCloseASectionAndNameTheNext) {
  const std::string text = "# Intro\r\n" + words(1, 30) + "\n## Setup ##\n" + words(31, 60) + "\n";
  const auto passages = split_text_into_passages(text, true);
  ASSERT_EQ(passages.size(), 2u);
  EXPECT_EQ(passages[0].text, "Intro " + words(1, 30));
  EXPECT_EQ(passages[0].heading, "Intro");
  EXPECT_EQ(passages[1].text, "Setup ## " + words(31, 60));
  EXPECT_EQ(passages[1].heading, "Setup ##");  // closing marks stay
  EXPECT_TRUE(passages[0].starts);
  EXPECT_TRUE(passages[1].starts);

  const auto plain = split_text_into_passages(text, false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].heading, "");
}

TEST(Passages, OnlyProperHeadingsOutsideFencesCount) {
  struct Case {
    const char* line;
    bool heading;
  };
  const Case cases[] = {
      {"#Intro", false},      {"#\tIntro", false}, {"####### Intro", false},
      {"##", false},          {"   ### Intro", true}, {"###### Intro", true},
  };
  for (const Case& c : cases) {
    // The line stands between two runs of 30 words with no blank line, far below a window of 120,
    // so only an accepted heading can split the text in two.
    const auto passages = split_text_into_passages(words(1, 30) + "\n" + c.line + "\n" + words(31, 60), true);
    EXPECT_EQ(passages.size(), c.heading ? 2u : 1u) << c.line;
  }
  const auto fenced = split_text_into_passages(words(1, 30) + "\n```\n# Intro\n~~~\n" + words(31, 60), true);
  ASSERT_EQ(fenced.size(), 1u);
  EXPECT_EQ(fenced[0].heading, "");
}

TEST(Passages, ABlankLineClosesAWindowOfSixtyWords) {
  // With 59 words before it the blank line closes nothing and all 100 words stay together. With 60
  // it does, and the next passage starts at word 61 instead of reaching back 20 words.
  EXPECT_EQ(split_text_into_passages(words(1, 59) + "\n\n" + words(60, 100), false).size(), 1u);
  const auto closed = split_text_into_passages(words(1, 60) + "\n\n" + words(61, 100), false);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[1].text, words(61, 100));  // no repeated words
}

TEST(Passages, LetterPoorPassagesAreDroppedAndLongOnesCut) {
  EXPECT_TRUE(split_text_into_passages("12 34 -- 56 78 ab cd ef gh ij\nxy", false).empty());

  struct Case {
    std::string character;
    std::string lead;
    std::size_t bytes;
  };
  // The cut falls at 1200 bytes or just before: 400 characters of three bytes or 300 of four fit
  // exactly, while 1 + 599 * 2 gives 1199 and one more character would reach 1201.
  const Case cases[] = {
      {"\xE2\x82\xAC", "", 1200},       // three-byte characters
      {"\xF0\x9F\x98\x80", "", 1200},   // four-byte characters
      {"\xC3\xA9", "a", 1199},          // two-byte characters after one ASCII letter
  };
  for (const Case& c : cases) {
    std::string word = c.lead;
    while (word.size() < 2000) word += c.character;
    // The 25 plain words supply letters, so the passage is not dropped as letter-poor whatever the
    // long word is made of.
    const auto passages = split_text_into_passages(words(1, 25) + " " + word, false);
    ASSERT_EQ(passages.size(), 1u);
    const std::string& text = passages[0].text;
    EXPECT_LE(text.size(), kPassageBytes);
    // The long word itself is cut at a character boundary to the bytes shown.
    PassageSplitter splitter;
    std::vector<Passage> held;
    split_into_passages(splitter, word, [&](Passage p, bool s) { collect_passage(held, std::move(p), s); });
    emit_section(splitter, 0, [&](Passage p, bool s) { collect_passage(held, std::move(p), s); });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].text.size(), c.bytes);
  }
}

TEST(Passages, LongTextsKeepASampleOfTwoHundredAndFiftySix) {
  EXPECT_FALSE(sample_passage_mask(256, {}).has_value());
  // One passage of 257 is left out: the first 16 and the last 4 stay, with 236 of the 237 between
  // them, which makes 256.
  const auto mask = sample_passage_mask(257, {});
  ASSERT_TRUE(mask.has_value());
  std::size_t kept = 0;
  for (bool b : *mask) kept += b ? 1 : 0;
  EXPECT_EQ(kept, 256u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_TRUE((*mask)[i]) << i;
  for (std::size_t i = 253; i < 257; ++i) EXPECT_TRUE((*mask)[i]) << i;
  std::size_t others = 0;
  for (std::size_t i = 16; i < 253; ++i) others += (*mask)[i] ? 1 : 0;
  EXPECT_EQ(others, 236u);

  // Section starts are kept before the even spread.
  const auto marked = sample_passage_mask(1000, {500, 777});
  ASSERT_TRUE(marked.has_value());
  EXPECT_TRUE((*marked)[500]);
  EXPECT_TRUE((*marked)[777]);
}

TEST(Passages, SignBitsOfStoredVectors) {
  EXPECT_TRUE(vector_sign_bits(std::string(4, '\0')).empty());
  EXPECT_EQ(vector_sign_bits(std::string(388, '\x01')).size(), 6u);
  // 68 bytes give one 64-bit word. A positive byte sets the bit of its own index, here bit 2 for
  // the 5; the -3 at index 1 and the zeros leave theirs clear.
  std::string blob(68, '\0');
  blob[1] = static_cast<char>(-3);
  blob[2] = 5;
  const auto bits = vector_sign_bits(blob);
  ASSERT_EQ(bits.size(), 1u);
  EXPECT_EQ(bits[0], std::uint64_t{1} << 2);
}

}  // namespace
}  // namespace quendral
