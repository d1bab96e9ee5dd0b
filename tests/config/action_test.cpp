/*
 * Holds the action table to its fixed contents: ids, names, default keys, the desktop-only set and
 * the English labels. Most checks walk all_actions() and compare what the lookup functions give
 * for each action with totals or lists written out here. Adding or removing an action therefore
 * means updating the totals, the fixed positions after it and the label catalog together.
 */
#include "core/config/action.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <unordered_set>

#include "core/config/key_chord.h"

namespace quendral {
namespace {

TEST(Action, NamesRoundTripInIdOrder) {
  auto all = all_actions();
  ASSERT_EQ(all.size(), 105u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Action a = all[i];
    // An action's enum value is also its index in the list, so inserting one in the middle shifts
    // all that follow.
    EXPECT_EQ(static_cast<std::size_t>(a), i);
    EXPECT_EQ(action_from_name(action_name(a)), a);
    names.insert(action_name(a));
  }
  // The set drops repeats, so a full count proves that no two actions share a name.
  EXPECT_EQ(names.size(), 105u);
  // a few fixed points of the order
  EXPECT_EQ(action_name(all[0]), "open");
  EXPECT_EQ(action_name(all[39]), "copy");
  EXPECT_EQ(action_name(all[75]), "search");
  EXPECT_EQ(action_name(all[104]), "quit");
  EXPECT_EQ(action_label_key(Action::PageUp), "action.page_up");
}

TEST(Action, NamesAreMatchedExactly) {
  EXPECT_EQ(action_from_name("quit"), Action::Quit);
  for (const char* bad : {"Quit", "QUIT", "quit ", " quit", "opne", "", "action.quit"})
    EXPECT_FALSE(action_from_name(bad).has_value()) << bad;
}

TEST(Action, DefaultKeysAreDistinctValidChords) {
  std::size_t none = 0, one = 0, two = 0, total = 0;
  // Parsed chords are compared, not their texts, so two spellings that parse to equal chords count
  // as a clash.
  std::unordered_set<KeyChord> chords;
  for (Action a : all_actions()) {
    auto keys = default_key_texts(a);
    (keys.empty() ? none : keys.size() == 1 ? one : two)++;
    for (std::string_view text : keys) {
      auto chord = parse_key_chord(text);
      ASSERT_TRUE(chord.ok()) << text;
      EXPECT_TRUE(chords.insert(*chord).second) << "chord used twice: " << text;
      ++total;
    }
  }
  EXPECT_EQ(none, 21u);
  EXPECT_EQ(one, 73u);
  EXPECT_EQ(two, 11u);
  // The counter "two" also takes in longer lists, but 73 + 2 × 11 = 95 shows that those eleven
  // actions have exactly two keys each.
  EXPECT_EQ(total, 95u);

  auto keys = default_key_texts(Action::Settings);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], "Ctrl+,");
  EXPECT_EQ(keys[1], "F12");
  EXPECT_TRUE(default_key_texts(Action::FolderSizes).empty());
}

TEST(Action, DesktopOnlyActions) {
  std::set<std::string_view> desktop;
  for (Action a : all_actions())
    if (is_desktop_only(a)) desktop.insert(action_name(a));
  // Sets are compared whole, so an action missing from this list fails just as one listed wrongly
  // does. The order written here doesn't matter.
  const std::set<std::string_view> want = {
      "back",      "forward",   "edit_path",    "new_tab",    "close_tab", "next_tab",
      "prev_tab",  "toggle_view", "toggle_sidebar", "columns", "clip_copy", "clip_cut",
      "paste",     "batch_rename", "tag",       "duplicates", "toggle_preview", "notes",
  };
  EXPECT_EQ(desktop, want);
}

TEST(Action, EveryActionHasAnEnglishLabel) {
  std::ifstream in(std::string(QUENDRAL_SOURCE_DIR) + "/core/i18n/catalogs/en-GB/actions.json");
  ASSERT_TRUE(in);
  auto catalog = nlohmann::json::parse(in);
  // The loop below finds missing labels; this count finds a leftover label that belongs to no
  // action.
  EXPECT_EQ(catalog.size(), 105u);
  for (Action a : all_actions()) {
    auto key = action_label_key(a);
    // Must stop the test when the key is missing: operator[] on a non-const json object would
    // insert a null, and reading that as a string throws.
    ASSERT_TRUE(catalog.contains(key)) << key;
    EXPECT_FALSE(catalog[key].get<std::string>().empty()) << key;
  }
  EXPECT_EQ(catalog["action.action_menu"], "What can I do with this?");
  EXPECT_EQ(catalog["action.long_files"], "Long files: sample or everything\u2026");
}

}  // namespace
}  // namespace quendral
