/*
 * Checks how the keys bound to an action are turned into text for the screen. One chooser picks a
 * key for use in a terminal, another picks the key to display, and keys_label joins the whole
 * list. The terminal chooser relies on the rule that terminal_passes_key tests, and falls back to
 * the first key when none passes. Results are labels in the form key_label gives, whatever
 * spelling the table holds.
 */
#include "core/config/key_display.h"

#include <gtest/gtest.h>

#include "core/config/key_chord.h"

namespace quendral {
namespace {

TEST(KeyDisplay, TerminalPassesKey) {
  for (const char* t : {"Ctrl+,", "ctrl+.", "CTRL+/", "ctrl+~", "Ctrl+["})
    EXPECT_FALSE(terminal_passes_key(t)) << t;
  // Texts that do not parse, such as "bogus" and "", count as passed. The parser drops Shift
  // before a character like "!", so the parsed chord alone may not tell "Ctrl+Shift+," from
  // "Ctrl+,", yet the answers differ.
  for (const char* t : {"Alt+.", "Ctrl+A", "Ctrl+1", "Ctrl+PageUp", "Ctrl+Shift+,", "ctrl+ ", "ctrl+é",
                        ",", "bogus", ""})
    EXPECT_TRUE(terminal_passes_key(t)) << t;
}

TEST(KeyDisplay, ChoosersWithDefaultKeys) {
  const KeyTable keys = default_key_table();
  struct Case {
    Action action;
    std::optional<std::string> terminal, display;
  };
  // With two keys the choosers can part: Search gives Alt+F7 for the terminal and Ctrl+F for
  // display. An action without keys gives nullopt from both.
  const Case cases[] = {
      {Action::Settings, "F12", "F12"},
      {Action::Search, "Alt+F7", "Ctrl+F"},
      {Action::Parent, "Ctrl+PageUp", "Ctrl+PageUp"},
      {Action::SearchText, "Shift+F7", "Ctrl+Shift+F"},
      {Action::Open, "Enter", "Enter"},
      {Action::FolderSizes, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(action_name(c.action)));
    EXPECT_EQ(terminal_key_of_action(keys, c.action), c.terminal);
    EXPECT_EQ(display_key_of_action(keys, c.action), c.display);
  }
}

TEST(KeyDisplay, ChoosersWithUserKeysGiveLabelsWhateverTheSpelling) {
  KeyTable keys = {
      {Action::Settings, {"ctrl+,", "CTRL+."}},    // nothing the terminal passes: the first
      {Action::Copy, {"f5", "ctrl+c"}},            // a Ctrl key wins the display
      {Action::Rename, {"shift+f6"}},
      {Action::MakeChecksums, {"ALT+h"}},
      {Action::Quit, {}},
  };
  EXPECT_EQ(terminal_key_of_action(keys, Action::Settings), "Ctrl+,");
  EXPECT_EQ(display_key_of_action(keys, Action::Settings), "Ctrl+,");
  EXPECT_EQ(terminal_key_of_action(keys, Action::Copy), "F5");
  EXPECT_EQ(display_key_of_action(keys, Action::Copy), "Ctrl+C");
  EXPECT_EQ(terminal_key_of_action(keys, Action::Rename), "Shift+F6");
  EXPECT_EQ(display_key_of_action(keys, Action::MakeChecksums), "Alt+H");
  EXPECT_EQ(display_key_of_action(keys, Action::Quit), std::nullopt);
  EXPECT_EQ(display_key_of_action(keys, Action::View), std::nullopt);  // not in the table
}

// The labels of the built-in keys are the keys as written: with no [keys]
// table the screens look as they always did.
TEST(KeyDisplay, TheDefaultKeysAreTheirOwnLabels) {
  // A new default has to be written exactly as its label. "PgDn" would parse but fail here, since
  // its label is PageDown.
  for (Action action : all_actions())
    for (std::string_view text : default_key_texts(action))
      EXPECT_EQ(key_label(text), text) << action_name(action);
}

TEST(KeyDisplay, KeysLabelJoinsAllKeysOrShowsADash) {
  KeyTable keys = default_key_table();
  EXPECT_EQ(keys_label(keys, Action::Search), "Alt+F7 / Ctrl+F");
  EXPECT_EQ(keys_label(keys, Action::Delete), "F8 / Delete");
  EXPECT_EQ(keys_label(keys, Action::DiskUse), "\u2014");  // no default key
  // An action missing from the table shows the same dash as one with an empty list.
  keys.erase(Action::Quit);
  EXPECT_EQ(keys_label(keys, Action::Quit), "\u2014");
  // The list order is kept, while modifiers inside a key are put in fixed order. A key that does
  // not parse is still shown.
  keys[Action::Copy] = {"ctrl+s", "bogus+x", "shift+alt+f5"};
  EXPECT_EQ(keys_label(keys, Action::Copy), "Ctrl+S / bogus+X / Alt+Shift+F5");
}

}  // namespace
}  // namespace quendral
