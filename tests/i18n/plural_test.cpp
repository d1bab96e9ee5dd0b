/*
 * Checks the choice of plural forms, the texts tr_plural builds from them, and the digits used for
 * numbers. plural_category turns a language and a count into a category name, tr_plural uses that
 * name to pick a form from the catalog entry and then fills in the count, and localize_digits
 * writes digits as the current language does. The text tests use a small in-memory source, so they
 * do not depend on the real catalogs.
 */
#include "core/i18n/plural.h"

#include <gtest/gtest.h>

#include "core/i18n/catalog_source.h"
#include "core/i18n/tr.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

// The counts sit at the edges of each rule. In Polish 22 is "few" but 12 to 14 are "many", so the
// last two digits count, not just the last one. The count must stay 64 bits wide: 4294967302 ends
// in 02 and is "few", but cut to 32 bits it would be 6, which is "many".
TEST(PluralCategory, FollowsEachLanguagesRule) {
  struct Case {
    std::string_view language;
    std::string_view category;
    std::vector<std::uint64_t> counts;
  };
  const Case cases[] = {
      {"pl", "one", {1}},
      {"pl", "few", {2, 3, 4, 22}},
      {"pl", "many", {0, 5, 12, 13, 14, 21, 112}},
      {"uk", "one", {1, 21, 101}},
      {"uk", "few", {2, 22}},
      {"uk", "many", {0, 5, 11, 12, 111}},
      {"lt", "one", {1, 21}},
      {"lt", "few", {2, 9, 22}},
      {"lt", "other", {10, 11, 12, 19, 20}},
      {"lv", "zero", {0, 10, 11, 19, 20}},
      {"lv", "one", {1, 21, 101}},
      {"lv", "other", {2, 22}},
      {"fr", "one", {0, 1}},
      {"fr", "other", {2, 1'000'001}},
      {"fr", "many", {1'000'000, 2'000'000}},
      {"es-AR", "other", {0, 2, 999'999}},
      {"es-AR", "one", {1}},
      {"es-AR", "many", {1'000'000}},
      {"it", "other", {0, 999'999}},
      {"it", "many", {1'000'000}},
      {"ca", "one", {1}},
      {"he", "one", {1}},
      {"he", "two", {2}},
      {"he", "other", {0, 3, 20}},
      {"cs", "one", {1}},
      {"cs", "few", {2, 3, 4}},
      {"cs", "other", {0, 5}},
      {"ja", "other", {0, 1, 2, 100}},
      {"ko", "other", {1}},
      {"fa", "one", {0, 1}},
      {"fa", "other", {2}},
      {"hy", "one", {0, 1}},
      {"en-GB", "one", {1}},
      {"en-GB", "other", {0, 2}},
      {"en-CA", "other", {0, 2}},
      // the region never changes the rule
      {"de-CH", "one", {1}},
      {"de-AT", "other", {0, 5}},
      // counts beyond 32 bits follow the same rules
      {"pl", "few", {4'294'967'302ull}},
      {"lv", "one", {18'446'744'073'709'551'601ull}},
  };
  for (const Case& c : cases)
    for (std::uint64_t n : c.counts) EXPECT_EQ(plural_category(c.language, n), c.category) << c.language << " " << n;
}

// The entries are uneven on purpose: Polish has no "other" form and lacks the remaining keys,
// "only.other" has no "one", and the two "bad" entries hold numbers where texts belong.
std::shared_ptr<const CatalogSource> plural_catalogs() {
  return std::make_shared<MemoryCatalogSource>(std::map<std::string, std::vector<std::string>, std::less<>>{
      {"en-GB",
       {R"({"files": {"one": "{n} file in {dir}", "other": "{n} files in {dir}"},
            "plain": "{n} things",
            "only.other": {"other": "{n} of them"},
            "bad.form": {"one": 1, "other": "{n} items"},
            "bad.value": 42})"}},
      {"pl", {R"({"files": {"one": "{n} plik", "few": "{n} pliki", "many": "{n} plików"}})"}},
  });
}

// A missing form and a wrong one are treated differently. "only.other" with 1 falls back to
// "other", but "bad.form" with 1 finds a number under "one" and gives the key, although its
// "other" is a good text.
TEST(TrPlural, PicksTheFormAndFillsTheCount) {
  ScopedCatalogSource scope(plural_catalogs());
  struct Case {
    std::string_view language, key;
    std::uint64_t n;
    std::string_view want;
  };
  const Case cases[] = {
      {"en-GB", "files", 1, "1 file in /tmp"},
      {"en-GB", "files", 0, "0 files in /tmp"},
      {"en-GB", "files", 18'446'744'073'709'551'615ull, "18446744073709551615 files in /tmp"},
      {"pl", "files", 22, "22 pliki"},
      {"pl", "files", 5, "5 plików"},
      // a plain text is filled all the same
      {"en-GB", "plain", 3, "3 things"},
      // the form the rule picks is missing: "other" stands in
      {"en-GB", "only.other", 1, "1 of them"},
      // the picked form is there but not text: the key
      {"en-GB", "bad.form", 1, "bad.form"},
      {"en-GB", "bad.form", 2, "2 items"},
      {"en-GB", "bad.value", 2, "bad.value"},
      {"en-GB", "no.such.key", 2, "no.such.key"},
  };
  for (const Case& c : cases) {
    LanguageGuard lang(c.language);
    // The caller's own "n" must lose to the count, so the result reads "1 file in /tmp" and not
    // "ignored file in /tmp".
    EXPECT_EQ(tr_plural(c.key, c.n, {{"dir", "/tmp"}, {"n", "ignored"}}), c.want) << c.language << " " << c.n;
  }
}

// Only the digits 0 to 9 are exchanged; hyphens, points and letters stay. In the other languages
// tested the text comes back unchanged, even when it already holds a Persian digit.
TEST(LocalizeDigits, PersianWritesExtendedArabicIndicDigits) {
  EXPECT_EQ(localize_digits_for("fa", "2026-11-15"), "۲۰۲۶-۱۱-۱۵");
  EXPECT_EQ(localize_digits_for("fa", "7 of 10, 3.5 KB"), "۷ of ۱۰, ۳.۵ KB");
  for (std::string_view language : {"en-GB", "de", "he", "ja"})
    EXPECT_EQ(localize_digits_for(language, "2026-11-15 ۱"), "2026-11-15 ۱") << language;

  ScopedCatalogSource scope(plural_catalogs());
  {
    LanguageGuard lang("fa");
    EXPECT_EQ(localize_digits("0123456789"), "۰۱۲۳۴۵۶۷۸۹");
    // The sample source has no Persian catalog, so the text is the English one, yet the count is
    // in Persian digits: they follow the current language, not the catalog the text came from.
    EXPECT_EQ(tr_plural("plain", 2026), "۲۰۲۶ things");
  }
  EXPECT_EQ(tr_plural("plain", 2026), "2026 things");
}

}  // namespace
}  // namespace quendral
