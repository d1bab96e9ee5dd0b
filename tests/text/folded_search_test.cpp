#include "core/text/folded_search.h"

#include <gtest/gtest.h>

#include "core/text/ascii_folded_scan.h"
#include "core/text/letter_class.h"

namespace quendral {
namespace {

using Matches = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(FoldedSearchTest, MatchesInTheLinesOwnOffsets) {
  struct Case {
    std::string line;
    std::string needle;
    Matches expected;
  };
  const Case cases[] = {
      {"xABCx abc", "abc", {{1, 4}, {6, 9}}},
      {"aaaa", "aa", {{0, 2}, {2, 4}}},  // never overlapping
      {"ÄBC", "äb", {{0, 3}}},
      // İ lowers to two characters, one byte longer: the matches after it
      // are still found, in the line's offsets.
      {"\u0130 abc abc", "abc", {{3, 6}, {7, 10}}},
      {"\u0130", "i", {}},  // an edge inside the expansion does not count
      {"\u0130", "i\u0307", {{0, 2}}},
      {"STRASSE", "straße", {}},
      {"ΣΑΣ", "σας", {}},  // no final sigma: Σ lowers to σ wherever it stands
      {"ΣΑΣ", "σασ", {{0, 6}}},
      {"abc", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(folded_matches(c.line, lower_case_by_character(c.needle)), c.expected) << c.line << " / " << c.needle;
}

TEST(LetterPropertiesTest, AlphabeticAndNumericCharacters) {
  for (char32_t c : {U'a', U'Z', U'ß', U'λ', U'中'}) EXPECT_TRUE(is_alphabetic(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'7', U'٣', U'Ⅻ', U'½'}) EXPECT_TRUE(is_numeric(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'_', U',', U' ', U'€'}) {
    EXPECT_FALSE(is_alphabetic(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(is_numeric(c)) << static_cast<unsigned>(c);
  }
}

// The raw-byte scan that finds the places a folded match may stand.
TEST(AsciiFoldedScanTest, FirstAndLastMatchWhateverTheCase) {
  struct Case {
    std::string_view needle, bytes;
    std::size_t first, last;
  };
  const Case cases[] = {
      {"abc", "xxABCxxabcxxAbC", 2, 12},
      {"abc", "abc", 0, 0},
      {"abc", "ab", std::string_view::npos, std::string_view::npos},
      {"abc", "xxabxbcxx", std::string_view::npos, std::string_view::npos},
      {"a", "bAbab", 1, 3},
      {"a-1", "A-1 a_1 a-1", 0, 8},
      {"\x7f""x", "\x7f""X \x7f""x", 0, 3},
      {"ab", "\xC3\x81""B a\xC3\x81", std::string_view::npos, std::string_view::npos},  // bytes outside ASCII are not lowered
      {"aab", "aaaab", 2, 2},
      {"kelvin", "\xE2\x84\xAA""elvin", std::string_view::npos, std::string_view::npos},  // the Kelvin sign is found apart
  };
  for (const Case& c : cases) {
    const AsciiFoldedScan scan(c.needle);
    EXPECT_EQ(scan.find(c.bytes), c.first) << c.needle << " in " << c.bytes;
    EXPECT_EQ(scan.rfind(c.bytes), c.last) << c.needle << " in " << c.bytes;
  }
  EXPECT_EQ(kelvin_sign_at("\xE2\x84\xAA""a\xE2\x84\xAA", false), 0u);
  EXPECT_EQ(kelvin_sign_at("\xE2\x84\xAA""a\xE2\x84\xAA", true), 4u);
  EXPECT_EQ(kelvin_sign_at("K", true), std::string_view::npos);
}

}  // namespace
}  // namespace quendral
