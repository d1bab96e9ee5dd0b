#include "core/text/unicode_case.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

namespace quendral {
namespace {

std::string icu_upper(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string out;
  u.toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string icu_lower(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string out;
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// Texts of ASCII alone never reach ICU, so every ASCII character is checked
// against it, alone and in key names and setting words.
TEST(UnicodeCase, AsciiMapsAsIcuDoes) {
  std::string every;
  for (int c = 0; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(upper_case(one), icu_upper(one)) << c;
    EXPECT_EQ(lower_case(one), icu_lower(one)) << c;
    every += one;
  }
  for (const std::string& text : {every, std::string("ctrl+PageUp"), std::string("Shift+F12"),
                                 std::string("INI file: Install"), std::string("")}) {
    EXPECT_EQ(upper_case(text), icu_upper(text)) << text;
    EXPECT_EQ(lower_case(text), icu_lower(text)) << text;
  }
}

// Beyond ASCII the mapping is ICU's, for the whole text: some characters
// grow, some depend on their neighbours, broken bytes become U+FFFD.
TEST(UnicodeCase, BeyondAsciiMapsAsIcuDoes) {
  const char* texts[] = {
      "\xC3\x9F",                          // ß, upper "SS"
      "Stra\xC3\x9F" "e",                  // mixed with ASCII
      "\xEF\xAC\x81le",                    // ﬁ ligature, upper "FI"
      "\xC7\x85",                          // ǅ title-case digraph
      "\xC4\xB0stanbul",                   // İ, lower i + combining dot
      "\xCE\xA3\xCE\x91\xCE\xA3 \xCE\xA3", // ΣΑΣ Σ: final sigma in context
      "\xC3\x84rger \xC3\xBC" "ber",       // Ärger über
      "\xF0\x90\x90\x80",                  // Deseret capital long I (outside the BMP)
      "a\xFF" "b",                         // broken byte
      "a\xE0\x80" "b",                     // broken sequence of two bytes
      "x\xE2\x82",                         // cut-off sequence at the end
  };
  for (const std::string text : texts) {
    EXPECT_EQ(upper_case(text), icu_upper(text)) << text;
    EXPECT_EQ(lower_case(text), icu_lower(text)) << text;
  }
}

}  // namespace
}  // namespace quendral
