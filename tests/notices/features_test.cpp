/*
 * Checks the text folding used for matching and the table of features against its documentation
 * pages and English texts. The table test walks every row for its id, page and translation keys,
 * then looks up chosen ids whose pages are pinned by name.
 */
#include "core/notices/features.h"

#include <gtest/gtest.h>

#include <set>

#include "core/i18n/tr.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

std::vector<std::string_view> table_ids() {
  std::vector<std::string_view> ids;
  for (const FeatureRow& row : features_table()) ids.push_back(row.id);
  return ids;
}

TEST(FoldForMatching, FoldsCaseAccentsAndLigatures) {
  struct Case {
    std::string_view in, want;
  };
  // Folding may change the length: ß becomes two letters. Letters such as Ł, Đ and Ø have no
  // Unicode decomposition, so stripping accents alone would leave them as they are. An accent may
  // also come as a separate mark after its letter, and tabs and braces pass through.
  const Case cases[] = {
      {"Straße", "strasse"},     {"Œuvre", "oeuvre"},   {"Ærø", "aero"},
      {"AERO", "aero"},          {"Łódź", "lodz"},      {"Đorđe", "dorde"},
      {"Ñandú CAFÉ", "nandu cafe"}, {"İstanbul", "istanbul"}, {"\u1E9E", "ss"},
      {"ΆΛΦΑ", "αλφα"},          {"e\u0301t\u00E9", "ete"}, {"a\tB{x}", "a\tb{x}"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_for_matching(c.in), c.want) << c.in;
}

TEST(FeaturesTable, RowsHaveUniqueIdsPagesInTheirAreaAndFullEnglishTexts) {
  // Set before any tr call, since the texts depend on the current language.
  LanguageGuard english("en-GB");
  ASSERT_EQ(features_table().size(), kFeatureCount);
  std::set<std::string_view> ids;
  const std::set<std::string_view> areas = {"panels", "organise", "commands", "search", "previews",
                                            "files",  "customise", "reference", "systems"};
  for (const FeatureRow& row : features_table()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    auto slash = row.page.find('/');
    // Must stop here: without a slash the area below would be the whole page name.
    ASSERT_NE(slash, std::string_view::npos) << row.id;
    EXPECT_TRUE(areas.count(row.page.substr(0, slash))) << row.page;
    EXPECT_TRUE(row.page.ends_with(".md")) << row.page;
    const std::string prefix = "feature." + std::string(row.id) + ".";
    for (std::string_view field : {"title", "what", "q1", "a1", "q2", "a2", "q3", "a3"}) {
      std::string key = prefix + std::string(field);
      // A key without a text comes back from tr unchanged, which is how a missing one shows.
      EXPECT_NE(tr(key), key) << key;
    }
  }
  // Pages follow the id except where the documentation names them otherwise.
  const auto page_of = [](std::string_view id) {
    for (const FeatureRow& row : features_table())
      if (row.id == id) return row.page;
    // An unknown id gives an empty page, so the comparisons below fail rather than crash.
    return std::string_view();
  };
  EXPECT_EQ(page_of("sorting"), "panels/sorting.md");
  EXPECT_EQ(page_of("move_and_rename"), "files/move-and-rename.md");
  EXPECT_EQ(page_of("default_keys"), "panels/keys.md");
  EXPECT_EQ(page_of("cbom"), "previews/bom.md");
  EXPECT_EQ(page_of("windows_arm"), "systems/windows-arm.md");
  EXPECT_EQ(table_ids().front(), "first_run");
}

}  // namespace
}  // namespace quendral
