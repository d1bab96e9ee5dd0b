/*
 * Checks how menu_key answers single key presses. The menu itself holds the state: each call may
 * change its filter and cursor in place, and the returned outcome says whether to stay, close or
 * take the chosen entry. The tests therefore depend on the order of their presses.
 */
#include "app/dialogs/menu.h"

#include "app/commands/key_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral {
namespace {

// The chords of terminal keys, as the key entry makes them.
KeyChord press(term::KeyCode code) { return *key_chord_of(term::KeyEvent{code, 0, {}}); }
KeyChord typed(char32_t ch, bool shift = false) {
  return *key_chord_of(term::KeyEvent{term::KeyCode::Char, ch, {false, false, shift}});
}

// Each pair is key first, then label. Group and detail keep their defaults.
modal::Menu menu_of(std::initializer_list<std::pair<std::string, std::string>> entries, bool hot_keys = false) {
  modal::Menu m;
  for (const auto& [k, label] : entries) {
    modal::MenuEntry e;
    e.key = k;
    e.label = label;
    m.entries.push_back(std::move(e));
  }
  m.hot_keys = hot_keys;
  return m;
}

// The label of the entry the key chose, or "".
std::string chosen_text(const modal::Menu& m, const MenuKeyOutcome& out) {
  // An outcome other than Choose gives "", so comparing with a label checks the kind as well.
  if (out.kind != MenuKeyOutcome::Kind::Choose || !out.chosen) return "";
  return m.entries.at(*out.chosen).label;
}

TEST(MenuKeys, FilterNarrowsAndBackspaceBringsRowsBack) {
  auto m = menu_of({{"", "Copy"}, {"", "Move"}, {"", "Copy path"}});
  m.cursor = 1;
  menu_key(m, typed(U'z'), false);
  EXPECT_EQ(m.filter, "z");
  // A changed filter puts the cursor back on the first row. Here no row is left, so Enter must
  // stay instead of choosing.
  EXPECT_EQ(m.cursor, 0u);
  EXPECT_EQ(menu_key(m, press(term::KeyCode::Enter), false).kind, MenuKeyOutcome::Kind::Stay);
  menu_key(m, press(term::KeyCode::Backspace), false);
  EXPECT_EQ(m.filter, "");
  menu_key(m, typed(U'P'), false);
  menu_key(m, typed(U'A'), false);
  menu_key(m, typed(U'Ä'), false);
  // Backspace takes the whole Ä, two bytes in UTF-8; removing one byte would leave a broken
  // character after PA. The cursor is 0 among the filtered rows, yet the choice is entry 2 of the
  // full list.
  menu_key(m, press(term::KeyCode::Backspace), false);
  EXPECT_EQ(m.filter, "PA");
  EXPECT_EQ(chosen_text(m, menu_key(m, press(term::KeyCode::Enter), false)), "Copy path");
}

TEST(MenuKeys, CursorStopsAtTheEnds) {
  auto m = menu_of({{"", "a"}, {"", "b"}});
  menu_key(m, press(term::KeyCode::Up), false);
  EXPECT_EQ(m.cursor, 0u);
  menu_key(m, press(term::KeyCode::Down), false);
  menu_key(m, press(term::KeyCode::Down), false);
  EXPECT_EQ(m.cursor, 1u);
  EXPECT_EQ(chosen_text(m, menu_key(m, press(term::KeyCode::Enter), false)), "b");
}

TEST(MenuKeys, HotKeysChooseByExactKey) {
  auto m = menu_of({{"A", "upper"}, {"t", "terminal"}}, true);
  // Case counts for hot keys, unlike in the filter, and an unmatched letter must not start a
  // filter.
  EXPECT_EQ(menu_key(m, typed(U'a'), false).kind, MenuKeyOutcome::Kind::Stay);
  EXPECT_EQ(m.filter, "");
  EXPECT_EQ(chosen_text(m, menu_key(m, typed(U'A', true), false)), "upper");
  EXPECT_EQ(chosen_text(m, menu_key(m, typed(U't'), false)), "terminal");
}

TEST(MenuKeys, CloseChoosesNothing) {
  auto m = menu_of({{"", "a"}});
  auto out = menu_key(m, press(term::KeyCode::Esc), true);
  EXPECT_EQ(out.kind, MenuKeyOutcome::Kind::Close);
  EXPECT_FALSE(out.chosen);
}

}  // namespace
}  // namespace quendral
