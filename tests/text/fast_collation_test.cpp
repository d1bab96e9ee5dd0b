#include "core/text/fast_collation.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/i18n/language_table.h"

namespace quendral {
namespace {

// The collator names are ordered by in a UI language: secondary strength.
std::unique_ptr<icu::Collator> collator_for(std::string_view code) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(std::string(code), status);
  EXPECT_TRUE(U_SUCCESS(status)) << code;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  EXPECT_TRUE(U_SUCCESS(status) && c) << code;
  if (c) c->setStrength(icu::Collator::SECONDARY);
  return c;
}

// The collator's key, then a zero byte and the text: the order of names.
std::string icu_key(const icu::Collator& collator, const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string key(collator.getSortKey(u, nullptr, 0), '\0');
  collator.getSortKey(u, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  key.pop_back();
  return key + '\0' + text;
}

std::string fast_key(std::string_view text) {
  std::string key = "prefix";  // the key is appended to what is there
  const std::size_t length = append_fast_collation_key(text, key);
  EXPECT_EQ(length, key.size() - 6) << text;
  return key.substr(6);
}

int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Printable ASCII names that probe every place where a collation could
// order ASCII its own way: every character alone and in pairs, triples of
// letters some languages pair up, case variants, digit runs, and random
// names.
std::vector<std::string> ascii_names() {
  std::set<std::string> names = {""};
  std::string printable;
  for (char c = 0x20; c < 0x7f; ++c) printable.push_back(c);
  for (char a : printable) {
    names.insert(std::string(1, a));
    for (char b : printable) names.insert(std::string{a, b});
  }
  const std::string pairing = " -._09aAcChHiIjJsSvVwWyYzZ~";
  for (char a : pairing)
    for (char b : pairing)
      for (char c : pairing) names.insert(std::string{a, b, c});

  for (std::string base : {"readme", "aaron", "chata", "ijsje", "year", "zsazsa", "vwx", "a1b2", "x-y_z"}) {
    for (unsigned mask = 0; mask < (1u << base.size()); ++mask) {
      std::string variant = base;
      for (std::size_t i = 0; i < variant.size(); ++i)
        if (mask & (1u << i)) variant[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(variant[i])));
      names.insert(variant);
    }
  }
  for (std::string prefix : {"", "file", "File", "a", "A", "file ", "file-", "file_"})
    for (std::string number : {"0", "00", "007", "01", "001", "1", "2", "9", "10", "11", "19", "20", "99", "100", "1000"})
      for (std::string suffix : {"", ".txt", ".TXT", "b", " (1)", "~"}) names.insert(prefix + number + suffix);

  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const std::string wordy = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -._";
  for (int i = 0; i < 4000; ++i) {
    const std::string& from = i % 2 ? printable : wordy;
    std::string name;
    for (std::size_t n = 1 + next() % 12; n-- > 0;) name.push_back(from[next() % from.size()]);
    names.insert(name);
    // The same name with other letters in upper case: ties only case breaks.
    for (char& c : name)
      if (next() % 3 == 0) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    names.insert(name);
  }
  return {names.begin(), names.end()};
}

std::string utf8(char32_t c) {
  std::string s;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(s);
  return s;
}

// Names over printable ASCII and the non-ASCII characters `characters`
// serves: each alone, next to every ASCII letter, digit and some
// punctuation, and next to each other; words that differ only in accents,
// case or in a letter that stands for two (æ, ß, ĳ, œ); the ASCII names;
// and random names, each with variants where letters are swapped for
// others the collator finds equal but for accents and case.
std::vector<std::string> latin_names(const FastCollationCharacters& characters, const icu::Collator& collator,
                                     const std::vector<std::string>& ascii) {
  std::vector<std::string> latin;
  for (char32_t c = 0xa0; c < 0x180; ++c)
    if (characters.serves(c)) latin.push_back(utf8(c));
  std::set<std::string> names(ascii.begin(), ascii.end());
  const std::string neighbours = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -._'(";
  for (const std::string& s : latin) {
    names.insert(s);
    for (char a : neighbours) {
      names.insert(s + a);
      names.insert(a + s);
    }
    for (const std::string& t : latin) names.insert(s + t);
  }
  const char* words[] = {
      "Ärger-1.txt", "Arger-1.txt", "ärger-1.txt", "Ärger-10.txt", "Ärger-2.txt", "Élan 3", "Elan 3", "élan 3",
      "ELAN 3", "café", "cafe", "Café", "CAFÉ", "cafè", "cafés", "Straße", "Strasse", "strasse", "STRASSE",
      "straße", "Strase", "Strassen", "naïve", "naive", "Naïve", "NAÏVE", "cote", "côte", "coté", "côté", "Côte",
      "Æble", "aeble", "Aeble", "æble", "AEble", "ĳs", "ijs", "IJs", "Ĳs", "Ijs", "ŀl", "ll", "Ŀl", "Œuvre",
      "oeuvre", "œuvre", "OEuvre", "ŉ", "'n", "ß", "ss", "SS", "Ss", "sß", "ßs", "ſ", "s", "S", "ſs", "ª", "a",
      "º", "o", "²", "2", "¹", "1", "½", "1/2", "¼", "ø", "ö", "Ø", "Ö", "đ", "d", "ð", "Ð", "Đ", "þ", "th",
      "Þ", "TH", "ı", "i", "İ", "I", "ĸ", "q", "k", "Ŋ", "ŋ", "n", "µ", "m", "\u00a0a", " a", "a\u00a0b",
      "a b", "resume", "résumé", "Résumé", "resumé", "résume", "RESUME", "Resume", "Über", "uber", "Ueber",
      "über", "ÜBER", "año", "ano", "Łódź", "Lodz", "łódź",
  };
  for (const char* w : words)
    if (characters.covers(w)) names.insert(w);

  // Each letter with the letters the collator finds equal to it at the
  // primary level.
  std::vector<std::string> alphabet(latin);
  for (char a : neighbours) alphabet.emplace_back(1, a);
  std::unique_ptr<icu::Collator> primary(collator.clone());
  primary->setStrength(icu::Collator::PRIMARY);
  std::vector<std::vector<std::size_t>> family(alphabet.size());
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    for (std::size_t j = 0; j < alphabet.size(); ++j) {
      UErrorCode status = U_ZERO_ERROR;
      if (primary->compareUTF8(alphabet[i], alphabet[j], status) == UCOL_EQUAL) family[i].push_back(j);
    }
  std::uint32_t state = 54321;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int i = 0; i < 5000; ++i) {
    std::vector<std::size_t> letters(1 + next() % 10);
    for (std::size_t& l : letters) l = next() % alphabet.size();
    for (int variant = 0; variant < 3; ++variant) {
      std::string name;
      for (std::size_t l : letters)
        name += alphabet[variant == 0 || next() % 2 ? l : family[l][next() % family[l].size()]];
      names.insert(name);
    }
  }
  return {names.begin(), names.end()};
}

// The first pair of `names` on which the fast keys or the fast comparison
// order otherwise than `collator`, or nullopt. Names are sorted by the
// collator's keys; every pair the sort compares is checked, then every
// neighbour pair of the result, which with the fast keys' own transitivity
// makes the two orders the same on all pairs.
std::optional<std::string> first_disagreement(const icu::Collator& collator, const std::vector<std::string>& names) {
  std::vector<std::string> theirs, ours;
  for (const std::string& n : names) {
    theirs.push_back(icu_key(collator, n));
    ours.push_back(fast_key(n));
  }
  std::optional<std::string> found;
  auto check = [&](std::size_t a, std::size_t b) {
    const int expected = sign(theirs[a].compare(theirs[b]));
    const int by_key = sign(ours[a].compare(ours[b]));
    const int by_compare = fast_collation_compare(names[a], names[b]);
    if (!found && (by_key != expected || by_compare != expected))
      found = "\"" + names[a] + "\" vs \"" + names[b] + "\": collator " + std::to_string(expected) + ", key " +
              std::to_string(by_key) + ", compare " + std::to_string(by_compare);
    return expected;
  };
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return check(a, b) < 0; });
  for (std::size_t i = 1; i < order.size() && !found; ++i) {
    check(order[i - 1], order[i]);
    check(order[i], order[i - 1]);
  }
  return found;
}

TEST(FastCollation, OrdersAsciiAsTheCollatorOfEveryLanguageItServesAndOnlyThose) {
  const std::vector<std::string> names = ascii_names();
  ASSERT_GT(names.size(), 25'000u);
  for (const Language& language : language_table()) {
    std::unique_ptr<icu::Collator> collator = collator_for(language.code);
    ASSERT_TRUE(collator);
    const std::optional<std::string> disagreement = first_disagreement(*collator, names);
    if (fast_collation_characters(language.code)) {
      EXPECT_FALSE(disagreement) << language.code << ": " << *disagreement;
    } else {
      // A language left to the collator really orders some ASCII names otherwise.
      EXPECT_TRUE(disagreement) << language.code << " could use the fast keys";
    }
  }
  // The UI language a process starts in is served.
  EXPECT_TRUE(fast_collation_characters("en-GB"));
  EXPECT_FALSE(fast_collation_characters("xx"));
}

// One case per served language, so that they run side by side.
class FastCollationOfLanguage : public ::testing::TestWithParam<std::string_view> {};

TEST_P(FastCollationOfLanguage, OrdersTheLatinCharactersItServesAsItsCollator) {
  const std::optional<FastCollationCharacters> characters = fast_collation_characters(GetParam());
  ASSERT_TRUE(characters);
  std::unique_ptr<icu::Collator> collator = collator_for(GetParam());
  ASSERT_TRUE(collator);
  const std::vector<std::string> names = latin_names(*characters, *collator, ascii_names());
  ASSERT_GT(names.size(), 100'000u);
  const std::optional<std::string> disagreement = first_disagreement(*collator, names);
  EXPECT_FALSE(disagreement) << *disagreement;
}

std::vector<std::string_view> served_languages() {
  std::vector<std::string_view> codes;
  for (const Language& language : language_table())
    if (fast_collation_characters(language.code)) codes.push_back(language.code);
  return codes;
}

INSTANTIATE_TEST_SUITE_P(Served, FastCollationOfLanguage, ::testing::ValuesIn(served_languages()),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                           std::string name(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(FastCollation, LeavesOutTheLettersALanguageOrdersAsItsOwn) {
  struct Case {
    std::string code;
    std::string text;
    bool covered;
  };
  const Case cases[] = {
      {"en-GB", "Ärger-1.txt", true},
      {"en-GB", "Élan 3", true},
      {"en-GB", "Straße", true},
      {"en-GB", "naïve œuvre", true},
      {"de", "Ärger-1.txt", true},
      {"sv", "Ärger-1.txt", false},
      {"fi", "Élan 3", true},
      {"pl", "Łódź", false},
      {"pl", "café", true},
      {"es-AR", "año", false},
      {"el", "5 µm", false},  // the micro sign
      {"en-GB", "5 µm", true},
      {"en-GB", "l·l", false},  // the middle dot
      {"en-GB", "", true},
      {"en-GB", " ~", true},
      {"en-GB", "cafe\xcc\x81", false},             // a combining accent: not composed
      {"en-GB", "soft\xc2\xad" "hyphen", false},     // ignored by the collator
      {"en-GB", "\xc6\x80", false},                 // U+0180, past the table
      {"en-GB", "\xe2\x82\xac", false},             // the euro sign
      {"en-GB", "\xc2\x85", false},                 // a C1 control character
      {"en-GB", "\xc3", false},                     // cut short
      {"en-GB", "\xc3(", false},                    // no continuation byte
      {"en-GB", "\xc1\x81", false},                 // overlong "A"
      {"en-GB", "tab\there", false},
      {"en-GB", std::string("nul\0x", 5), false},
      {"en-GB", "\x7f", false},
  };
  for (const Case& c : cases) {
    const std::optional<FastCollationCharacters> characters = fast_collation_characters(c.code);
    ASSERT_TRUE(characters) << c.code;
    EXPECT_EQ(characters->covers(c.text), c.covered) << c.code << " " << c.text;
  }
}

}  // namespace
}  // namespace quendral
