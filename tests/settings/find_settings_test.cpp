/*
 * Checks the settings search by running queries against the program's own settings table and
 * comparing the names of the rows that come back.
 */
#include "app/settings/find_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quendral {
namespace {

std::vector<std::string> names_of(const std::vector<const NamedSetting*>& rows) {
  std::vector<std::string> out;
  for (const NamedSetting* r : rows) out.emplace_back(r->name);
  return out;
}

TEST(FindSettings, MatchesLabelHintNameOrPathInAnyCaseInTableOrder) {
  std::vector<const NamedSetting*> git = find_settings("  GIT\t");
  std::vector<std::string> names = names_of(git);
  // The name search_history has no "git" in it, so that row must match through another of its
  // texts.
  for (const char* expected : {"search_history", "git_last_commit", "git_tool", "git_prefer_git"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  // The hits point into the table itself, so rising addresses mean table order; the strict
  // comparison also rules out a row listed twice.
  for (std::size_t i = 1; i < git.size(); ++i) EXPECT_LT(git[i - 1], git[i]) << "table order";
  // Every hit holds the word somewhere; a row holding it nowhere is absent.
  EXPECT_EQ(std::find(names.begin(), names.end(), "font_size"), names.end());

  EXPECT_EQ(names_of(find_settings("preview.images.latex")), std::vector<std::string>{"latex_image"});
  EXPECT_EQ(names_of(find_settings("tui_the")), std::vector<std::string>{"tui_theme"});
  // Labels are matched in the UI language's lower case.
  EXPECT_EQ(names_of(find_settings("WHOLE-GAME POSITIONS")), std::vector<std::string>{"chess_review_nodes"});
}

TEST(FindSettings, BlankQueryFindsNothing) {
  EXPECT_TRUE(find_settings("").empty());
  // No-break and em spaces count as blank too. Once trimmed, such a query would be a substring of
  // every text.
  EXPECT_TRUE(find_settings("   \u00A0\u2003 ").empty());
  EXPECT_TRUE(find_settings("no such words anywhere").empty());
}

}  // namespace
}  // namespace quendral
