/*
 * Checks the language table, the mapping of locale tags to its codes, and the choice of the UI
 * language. A tag is normalised to a table code, resolve_language applies that to the setting or
 * to the system locales in order, and set_language stores the resulting code for tr to use. The
 * locale tests replace environment variables through ScopedEnv, and the language tests rely on
 * en-GB being current when they start.
 */
#include "core/i18n/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>

#include "core/i18n/language_table.h"
#include "core/i18n/tr.h"
#include "tests/i18n/language_guard.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(LanguageTable, HasEveryLanguageOnceWithItsGroup) {
  auto table = language_table();
  std::set<std::string_view> codes;
  for (const Language& l : table) {
    EXPECT_TRUE(codes.insert(l.code).second) << l.code;
    // language_row gives a position in the table, so the expected value is the distance of this
    // entry from the first.
    EXPECT_EQ(language_row(l.code), std::optional<std::size_t>(&l - table.data()));
    EXPECT_EQ(normalize_language_tag(l.code), l.code) << "a table code maps to itself";
    // every group title is in the catalog
    EXPECT_NE(tr(l.group_key), l.group_key) << l.code;
    if (l.new_until) {
      EXPECT_TRUE(l.code == "nb" || l.code == "nn") << l.code;
    }
  }
  EXPECT_EQ(table.front().code, "da");
  // These fixed positions pin the order of the table; adding or moving a language shifts them, and
  // the numbers here must follow.
  EXPECT_EQ(table[12].code, "en-GB");
  EXPECT_EQ(table[12].native_name, "English (United Kingdom)");
  EXPECT_EQ(table[22].flag, "derafsh");
  EXPECT_EQ(table[4].new_until, std::optional<std::string_view>("2026-11-15"));
  EXPECT_EQ(table.back().code, "ko");
  EXPECT_EQ(table.back().group_key, "language.group.asia");
  // "es" and "en" are accepted as tags but are no rows of their own: they lead to regional codes,
  // as "en" does to en-CA.
  EXPECT_FALSE(language_row("es").has_value());
  EXPECT_FALSE(language_row("en").has_value());
}

// Case, the separator, and an encoding or modifier suffix do not matter: "de_CH.UTF-8" gives de-CH
// and "de@euro" gives de. Some languages without a catalog go to a related one, and whatever is
// left, the empty tag included, goes to en-GB.
TEST(NormalizeLanguageTag, MapsLocalesToCatalogLanguages) {
  struct Case {
    std::string_view tag, want;
  };
  const Case cases[] = {
      {"de_CH.UTF-8", "de-CH"}, {"de_LI", "de-CH"},     {"gsw", "de-CH"},    {"de_AT", "de-AT"},
      {"de_DE", "de"},          {"lb_LU", "de"},        {"en", "en-CA"},     {"en_US.UTF-8", "en-CA"},
      {"en-au", "en-AU"},       {"en_NZ", "en-NZ"},     {"en_GB", "en-GB"},  {"en_IN", "en-GB"},
      {"es_MX", "es-AR"},       {"gl", "es-AR"},        {"no_NO", "nb"},     {"nn_NO", "nn"},
      {"iw", "he"},             {"sk_SK", "cs"},        {"af_ZA", "nl"},     {"fy", "nl"},
      {"oc", "ca"},             {"prs", "fa"},          {"FR_fr", "fr"},     {"ja_JP.eucJP", "ja"},
      {"pt_BR", "en-GB"},       {"zh-Hant-TW", "en-GB"}, {"C", "en-GB"},     {"POSIX", "en-GB"},
      {"", "en-GB"},            {"de@euro", "de"},      {"en.UTF-8", "en-CA"}, {"fil", "en-GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_language_tag(c.tag), c.want) << "'" << c.tag << "'";
}

// A setting other than "auto" or empty is used alone and the locales are ignored. Otherwise the
// first served locale wins. "pt-BR" also normalises to en-GB, yet it must be skipped as not
// served, or the last case would give en-GB and not en-CA.
TEST(ResolveLanguage, SettingOrFirstServedSystemLocale) {
  using Locales = std::vector<std::string>;
  struct Case {
    std::string_view setting;
    Locales locales;
    std::string_view want;
  };
  const Case cases[] = {
      {"de_CH", {"fr"}, "de-CH"},
      {"Auto", {"de"}, "en-GB"},  // not "auto": read as a tag
      {"auto", {"ru", "de-DE"}, "de"},
      {"", {"ru", "de-DE"}, "de"},
      {"auto", {"ru", "en-IE", "de"}, "en-GB"},  // English stops the search
      {"auto", {"ru"}, "en-GB"},
      {"auto", {}, "en-GB"},
      {"auto", {"pt-BR", "en"}, "en-CA"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_language(c.setting, c.locales), c.want) << c.setting;
}

TEST(SystemLocales, ReadInOrderFromTheEnvironment) {
  {
    testing::ScopedEnv env;
    env.set("LANGUAGE", "ru:de_AT::ru").set("LC_ALL", "").set("LC_MESSAGES", "nb_NO.UTF-8@x").set("LANG", "de_AT.UTF-8");
    // LANGUAGE is split at colons and read before the other variables. Its empty entry and second
    // "ru" are dropped, as is the empty LC_ALL, and LANG adds nothing because de-AT is already
    // listed.
    EXPECT_EQ(system_locales(), (std::vector<std::string>{"ru", "de-AT", "nb-NO"}));
    EXPECT_EQ(resolve_language("auto"), "de-AT");
    EXPECT_EQ(resolve_language("fr"), "fr");
  }
  {
    testing::ScopedEnv env;
    // The LC_ALL bytes are not valid UTF-8, so that value is passed over and LANG is still read.
    env.unset("LANGUAGE").set("LC_ALL", "\xff\xfe").unset("LC_MESSAGES").set("LANG", "C.UTF-8");
    EXPECT_EQ(system_locales(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(resolve_language("auto"), "en-GB");
  }
  {
    testing::ScopedEnv env;
    env.unset("LANGUAGE").unset("LC_ALL").unset("LC_MESSAGES").unset("LANG");
    // With no variable set the list is empty, and the choice falls to en-GB.
    EXPECT_TRUE(system_locales().empty());
    EXPECT_EQ(resolve_language(""), "en-GB");
  }
}

TEST(SetLanguage, StoresTheNormalisedCode) {
  EXPECT_EQ(current_language(), "en-GB");
  {
    LanguageGuard lang("en-US");
    EXPECT_EQ(current_language(), "en-CA");
  }
  {
    LanguageGuard lang("sk_SK.UTF-8");
    EXPECT_EQ(current_language(), "cs");
    // no Czech texts yet: English until they come
    EXPECT_EQ(tr("stop.stopped"), "Stopped");
  }
  // Both guards are gone by now, so this also checks that they put en-GB back.
  EXPECT_EQ(current_language(), "en-GB");
}

}  // namespace
}  // namespace quendral
