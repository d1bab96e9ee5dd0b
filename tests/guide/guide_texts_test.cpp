/*
 * Pins the wording of the guide's text builders in British English: the step titles, the table of
 * main keys, and the lines on the feature list and the menu. Each test creates a LanguageGuard
 * first, since the texts depend on the current language. The tests that show keys pass in a
 * KeyTable and change it between calls.
 */
#include "app/guide/guide_texts.h"

#include <gtest/gtest.h>

#include "core/i18n/tr.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

TEST(GuideTitle, NamesTheStepAndCountsFromOne) {
  LanguageGuard english("en-GB");
  EXPECT_EQ(guide_title(0), "Two panels · 1 of 4");
  EXPECT_EQ(guide_title(1), "Finding files · 2 of 4");
  EXPECT_EQ(guide_title(3), "Privacy · 4 of 4");
}

TEST(GuideKeysTable, EightActionsWithTheirFirstKeyOrADash) {
  LanguageGuard english("en-GB");
  KeyTable keys = default_key_table();
  keys[Action::Help] = {"f1", "ctrl+h"};
  std::vector<GuideKeyRow> rows = guide_keys_table(&keys, ActionAvailability{});
  const std::vector<Action> order = {Action::SwitchPanel, Action::Open,      Action::Copy, Action::Move,
                                     Action::Search,      Action::SpaceView, Action::Menu, Action::Help};
  ASSERT_EQ(rows.size(), order.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, tr(action_label_key(order[i]))) << i;
    EXPECT_NE(rows[i].key, "\u2014") << i;
  }
  EXPECT_EQ(rows[0].key, "Tab");
  EXPECT_EQ(rows[7].key, "F1");  // the first key only, as displayed

  // An action with an empty list of keys gets a dash, and without any table every row does.
  keys[Action::SpaceView] = {};
  rows = guide_keys_table(&keys, ActionAvailability{});
  EXPECT_EQ(rows[5].key, "\u2014");

  for (const GuideKeyRow& row : guide_keys_table(nullptr, ActionAvailability{})) EXPECT_EQ(row.key, "\u2014");
}

TEST(GuideLines, FeaturesLineNamesFirstHelpKeyMenuLineNamesEveryMenuKey) {
  LanguageGuard english("en-GB");
  // Starts empty, so only the two actions set here have keys.
  KeyTable keys;
  keys[Action::Help] = {"f1", "alt+h"};
  keys[Action::ActionMenu] = {"shift+f10", "ctrl+e"};
  EXPECT_EQ(guide_features_line(keys),
            "F1 → Features lists every feature with its keys and answers to the common questions.");
  EXPECT_EQ(guide_menu_line(keys),
            "Shift+F10 / Ctrl+E: what you can do with what is under the cursor. A right-click marks; "
            "Settings → Behaviour can make it open that menu.");

  // One action is missing from the table, the other is there without keys. The features line shows
  // a dash for its key, while the menu line joins nothing and begins with its colon.
  keys.erase(Action::Help);
  keys[Action::ActionMenu] = {};
  EXPECT_TRUE(guide_features_line(keys).starts_with("\u2014 → Features"));
  EXPECT_TRUE(guide_menu_line(keys).starts_with(": what you can do")) << guide_menu_line(keys);
}

}  // namespace
}  // namespace quendral
