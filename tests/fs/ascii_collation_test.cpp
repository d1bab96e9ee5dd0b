#include "core/fs/ascii_collation.h"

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

// The collator the listing order opens for a UI language.
std::unique_ptr<icu::Collator> collator_for(std::string_view code) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(std::string(code), status);
  EXPECT_TRUE(U_SUCCESS(status)) << code;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  EXPECT_TRUE(U_SUCCESS(status) && c) << code;
  return c;
}

std::string icu_key(const icu::Collator& collator, const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string key(collator.getSortKey(u, nullptr, 0), '\0');
  collator.getSortKey(u, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  return key;
}

std::string fast_key(std::string_view text) {
  std::string key = "prefix";  // the key is appended to what is there
  const std::size_t length = append_ascii_collation_key(text, key);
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
    const int by_compare = ascii_collation_compare(names[a], names[b]);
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

TEST(AsciiCollation, OrdersAsTheCollatorOfEveryLanguageItServesAndOnlyThose) {
  const std::vector<std::string> names = ascii_names();
  ASSERT_GT(names.size(), 25'000u);
  for (const Language& language : language_table()) {
    std::unique_ptr<icu::Collator> collator = collator_for(language.code);
    ASSERT_TRUE(collator);
    const std::optional<std::string> disagreement = first_disagreement(*collator, names);
    if (ascii_collation_serves(language.code)) {
      EXPECT_FALSE(disagreement) << language.code << ": " << *disagreement;
    } else {
      // A language left to the collator really orders some ASCII names otherwise.
      EXPECT_TRUE(disagreement) << language.code << " could use the fast keys";
    }
  }
  // The UI language a process starts in is served.
  EXPECT_TRUE(ascii_collation_serves("en-GB"));
  EXPECT_FALSE(ascii_collation_serves("xx"));
}

TEST(AsciiCollation, KeysAreOnlyForPrintableAscii) {
  struct Case {
    std::string text;
    bool printable;
  };
  const Case cases[] = {
      {"", true},          {" ~", true},           {"Report 2024.pdf", true}, {"tab\there", false},
      {"new\nline", false}, {std::string("\x7f"), false}, {std::string("nul\0x", 5), false},
      {"caf\xc3\xa9", false}, {"\x1f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_printable_ascii(c.text), c.printable) << c.text;
}

}  // namespace
}  // namespace quendral
