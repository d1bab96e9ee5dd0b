#include "core/text/folded_search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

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

// The scan takes 32 or 16 places at a time and the rest one by one: over
// texts of every length up to a few widths, with the needle planted in any
// case at every place (or not at all) among bytes that differ from its own
// only in the bit of lower case ("_" and DEL, "@" and "`"), it finds what
// comparing place by place finds, in both directions.
TEST(AsciiFoldedScanTest, WideScansFindWhatEveryPlaceHolds) {
  auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  auto places = [&](std::string_view needle, std::string_view text) {
    std::vector<std::size_t> at;
    for (std::size_t p = 0; p + needle.size() <= text.size(); ++p) {
      std::size_t i = 0;
      while (i < needle.size() && lowered(text[p + i]) == needle[i]) ++i;
      if (i == needle.size()) at.push_back(p);
    }
    return at;
  };
  std::mt19937 random(7);
  for (const std::string_view needle : {"a", "zebra", "_x", "@q`", "k9k"}) {
    const AsciiFoldedScan scan(needle);
    // Bytes near the needle's own, so that first and last bytes match often.
    std::string alphabet = std::string(needle) + "_\x7f@`ZEBRAQXK9.";
    for (std::size_t n = 0; n <= 100; ++n)
      for (std::size_t planted = 0; planted <= n + 1; ++planted) {
        std::string text(n, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        if (planted + needle.size() <= n)
          for (std::size_t i = 0; i < needle.size(); ++i)
            text[planted + i] = random() % 2 ? needle[i] : static_cast<char>(std::toupper(needle[i]));
        const std::vector<std::size_t> expected = places(needle, text);
        EXPECT_EQ(scan.find(text), expected.empty() ? std::string_view::npos : expected.front())
            << needle << " in " << text;
        EXPECT_EQ(scan.rfind(text), expected.empty() ? std::string_view::npos : expected.back())
            << needle << " in " << text;
      }
  }
  const std::string kelvin = "\xE2\x84\xAA";
  for (std::size_t n = 0; n <= 100; n += 3)
    for (std::size_t planted = 0; planted + 3 <= n; planted += 5) {
      std::string text(n, '\xE2');
      text.replace(planted, 3, kelvin);
      EXPECT_EQ(kelvin_sign_at(text, false), text.find(kelvin)) << n << " " << planted;
      EXPECT_EQ(kelvin_sign_at(text, true), text.rfind(kelvin)) << n << " " << planted;
    }
}

}  // namespace
}  // namespace quendral
