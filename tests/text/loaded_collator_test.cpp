/*
 * Holds the collator loaded on demand to the results of the ICU collator linked into this program:
 * the same key bytes, and the same sign from comparisons, which a clone must give too. The second
 * test needs no linked collator and covers appending to existing text, tags that name no language,
 * and keys longer than their text.
 */
#include "core/text/loaded_collator.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace quendral {
namespace {

int sign_of(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// getSortKey counts the zero byte it writes at the end, so the key is one byte shorter than n. The
// call is not repeated with more room: a text passed here needs a key that fits in 256 bytes with
// that zero.
std::string icu_sort_key(const icu::Collator& c, const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::string key(256, '\0');
  int32_t n = c.getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return key;
}

// The collator loaded on demand orders as ICU's own collator of the same
// language at secondary strength does, for keys and direct comparisons, also on another thread's
// copy and for texts that are not valid UTF-8.
TEST(LoadedCollator, OrdersAsTheLinkedCollator) {
  const std::vector<std::string> texts = {"", "apple", "Apple", "Zebra", "арбуз", "Банан", "Яблоко", "Ærø", "ångström",
                                          "straße", "strasse", "日本", "a\xff" "b", "a\xc3", "10", "9", "a b", "a-b",
                                          "ﬁle", "e\xcc\x81t\xc3\xa9"};
  for (const char* language : {"en-GB", "sv", "da", "cs"}) {
    std::unique_ptr<LoadedCollator> loaded = LoadedCollator::open(language);
    ASSERT_NE(loaded, nullptr) << language;
    std::unique_ptr<LoadedCollator> copy = loaded->clone();
    ASSERT_NE(copy, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> linked(
        icu::Collator::createInstance(icu::Locale::forLanguageTag(language, status), status));
    // Both ICU calls share status, and an ICU call does nothing once it holds a failure, so this
    // one check covers both.
    ASSERT_TRUE(U_SUCCESS(status));
    linked->setStrength(icu::Collator::SECONDARY);
    for (const std::string& a : texts) {
      std::string key;
      const std::size_t length = loaded->append_sort_key(a, key);
      EXPECT_EQ(length, key.size());
      EXPECT_EQ(key, icu_sort_key(*linked, a)) << language << " " << a;
      for (const std::string& b : texts) {
        // Secondary strength ignores case and no byte tie-break follows, so "apple" against
        // "Apple" expects 0. The result of compare is not reduced to a sign below, so it must be
        // exactly -1, 0 or 1.
        const int expected = sign_of(icu_sort_key(*linked, a).compare(icu_sort_key(*linked, b)));
        EXPECT_EQ(loaded->compare(a, b), expected) << language << " " << a << " / " << b;
        EXPECT_EQ(copy->compare(a, b), expected) << language << " " << a << " / " << b;
      }
    }
  }
}

TEST(LoadedCollator, KeysAppendAndUnknownLanguagesGetTheRootOrder) {
  std::unique_ptr<LoadedCollator> root = LoadedCollator::open("");
  std::unique_ptr<LoadedCollator> odd = LoadedCollator::open("not a tag!");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(odd, nullptr);
  std::string out = "prefix";
  const std::size_t n = root->append_sort_key("Åsa", out);
  EXPECT_EQ(out.substr(0, 6), "prefix");
  EXPECT_EQ(out.size(), 6 + n);
  std::string other;
  odd->append_sort_key("Åsa", other);
  EXPECT_EQ(out.substr(6), other);
  // A long text whose key outgrows the first guess of its room.
  const std::string long_text(300, 'x');
  std::string key;
  const std::size_t length = root->append_sort_key(long_text, key);
  EXPECT_GT(length, 300u);
  EXPECT_EQ(key.size(), length);
  // A zero byte here would mean that the terminator or unused room was left in the key.
  EXPECT_EQ(key.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace quendral
