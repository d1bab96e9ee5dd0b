/*
 * Checks how a menu is laid out and drawn. The first tests call menu_rows, which turns entries and
 * filter into a flat list of heading and entry rows. The others draw into an off-screen buffer,
 * find the frame with frame_rect and read cells back, so expected heights and widths are sums of
 * borders, filter line, list and detail.
 */
#include "app/dialogs/menu_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ui/theme_style.h"
#include "tests/ui/dialog_test_support.h"
#include "app/dialogs/menu.h"

namespace quendral {
namespace {

modal::MenuEntry menu_entry(std::string label, std::string key = "", std::optional<std::string> group = std::nullopt) {
  modal::MenuEntry e;
  e.label = std::move(label);
  e.key = std::move(key);
  e.group = std::move(group);
  return e;
}

TEST(MenuRows, HeadingBeforeEachRunOfAGroup) {
  modal::Menu menu;
  // The ungrouped entry ends the run of A, so a3 gets a second A heading. Positions count entries
  // and pass over headings, hence E2 and E3 with a heading between them.
  menu.entries = {menu_entry("a1", "", "A"), menu_entry("a2", "", "A"), menu_entry("none"), menu_entry("a3", "", "A")};
  auto rows = menu_rows(menu);
  std::vector<std::string> shape;
  for (const auto& r : rows) shape.push_back(r.heading ? "H:" + r.group : "E" + std::to_string(r.position));
  EXPECT_EQ(shape, (std::vector<std::string>{"H:A", "E0", "E1", "E2", "H:A", "E3"}));
}

TEST(MenuRows, FilterIgnoresLetterCase) {
  modal::Menu menu;
  menu.entries = {menu_entry("copy files"), menu_entry("Move"), menu_entry("COPY path")};
  menu.filter = "COPY";
  EXPECT_EQ(menu_rows(menu).size(), 2u);
  menu.filter = "move";
  // The size is asserted because row 0 is read next. That row's entry is an index into the
  // unfiltered list: Move is the single row left but still carries 1.
  ASSERT_EQ(menu_rows(menu).size(), 1u);
  EXPECT_EQ(menu_rows(menu)[0].entry, 1u);
}

TEST(MenuDialog, NoMatchLeavesTheFilterLineAndKeepsTheWidth) {
  modal::Menu menu;
  menu.title = "Menu";
  menu.entries = {menu_entry("a rather long label", "F12"), menu_entry("b")};
  term::Buffer all(term::Rect{0, 0, 80, 24});
  draw_menu(all, Theme{}, all.area(), menu);
  auto full = testing_support::frame_rect(all);
  ASSERT_TRUE(full);
  // Five rows are two borders, the filter line and two entries. The width is the longest label
  // (19) plus its key (3) plus 6 cells of frame and spacing, 28 in all.
  EXPECT_EQ(full->height, 5);
  EXPECT_EQ(full->width, 19 + 3 + 6);

  menu.filter = "zzz";
  term::Buffer none(term::Rect{0, 0, 80, 24});
  auto cursor = draw_menu(none, Theme{}, none.area(), menu);
  auto rect = testing_support::frame_rect(none);
  ASSERT_TRUE(rect && cursor);
  // Borders and filter line remain. The width still comes from the unfiltered entries, so the
  // frame does not shrink while the user types.
  EXPECT_EQ(rect->height, 3);
  EXPECT_EQ(rect->width, full->width);
  EXPECT_EQ(*cursor, (term::Position{static_cast<std::uint16_t>(rect->x + 1 + 3), static_cast<std::uint16_t>(rect->y + 1)}));
}

TEST(MenuDialog, ScrollsSoTheSelectedEntryIsTheLastVisible) {
  modal::Menu menu;
  menu.title = "Menu";
  for (int i = 1; i <= 30; ++i) menu.entries.push_back(menu_entry("entry " + std::to_string(i)));
  menu.cursor = 14;  // the 15th entry
  // 10 list rows: the screen gives 10 + filter + 2 borders + 2 spare.
  term::Buffer buf(term::Rect{0, 0, 60, 15});
  draw_menu(buf, Theme{}, buf.area(), menu);
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect);
  ASSERT_EQ(rect->height, 13);
  std::uint16_t first = rect->y + 2;
  // Index 14 takes the last of ten rows, so the first row shows index 14 - 9 = 5, which is entry
  // 6.
  EXPECT_NE(buf.row_text(first).find("entry 6 "), std::string::npos);
  EXPECT_NE(buf.row_text(first + 9).find("entry 15 "), std::string::npos);
  term::Style chosen = theme_style(Theme{}.dialog_input);
  EXPECT_EQ(buf.at(rect->x + 2, first + 9).bg, *chosen.bg);
  EXPECT_NE(buf.at(rect->x + 2, first + 8).bg, *chosen.bg);

  menu.cursor = 99;  // no such entry: from the top, nothing highlighted
  // A fresh buffer, so no highlight is left over from the first drawing. first and rect still
  // apply because screen size and entries are unchanged.
  term::Buffer top(term::Rect{0, 0, 60, 15});
  draw_menu(top, Theme{}, top.area(), menu);
  EXPECT_NE(top.row_text(first).find("entry 1 "), std::string::npos);
  for (std::uint16_t y = first; y < first + 10; ++y) EXPECT_NE(top.at(rect->x + 2, y).bg, *chosen.bg);
}

// A choice that tells what it would do (the Long files menu's prices) shows
// it below the list for the entry under the cursor; the dialog keeps room
// for the longest, wrapped.
TEST(MenuDialog, TheDetailOfTheEntryUnderTheCursorStandsBelowTheList) {
  modal::Menu menu;
  menu.title = "Long files";
  menu.hot_keys = true;
  menu.entries = {menu_entry("Everything here", "1"), menu_entry("Sample here", "2"), menu_entry("Like above", "3")};
  // Wrapped at 60 cells: the text through "disk;" takes 55, and the next word would make it 61, so
  // the last clause goes to a second row.
  menu.entries[0].detail = "Long files kept whole: 3; about 12 MB more on the disk; about 4 s to read them.";
  menu.entries[1].detail = "No long file changes now.";
  const auto screen_of = [&] {
    term::Buffer buf(term::Rect{0, 0, 100, 24});
    draw_menu(buf, Theme{}, buf.area(), menu);
    std::string text;
    for (std::uint16_t y = 0; y < 24; ++y) text += buf.row_text(y) + "\n";
    return std::pair{text, testing_support::frame_rect(buf)};
  };
  auto [first, rect] = screen_of();
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->width, 60 + 4);
  EXPECT_EQ(rect->height, 3 + 2 + 1 + 2);  // three entries, the frame, a blank row, two detail rows
  EXPECT_NE(first.find("Long files kept whole: 3; about 12 MB more on the disk;"), std::string::npos) << first;
  EXPECT_NE(first.find("about 4 s to read them."), std::string::npos) << first;

  menu.cursor = 1;
  auto [second, same] = screen_of();
  // This detail is shorter, yet the frame must be equal: a height that followed the current detail
  // would make the dialog jump as the cursor moves.
  EXPECT_EQ(same, rect);
  EXPECT_NE(second.find("No long file changes now."), std::string::npos) << second;
  EXPECT_EQ(second.find("kept whole"), std::string::npos) << second;
  menu.cursor = 2;  // no detail: none shown
  EXPECT_EQ(screen_of().first.find("No long file changes"), std::string::npos);
}

TEST(MenuDialog, HotKeyMenusHaveNoFilterLine) {
  modal::Menu menu;
  menu.title = "User menu";
  menu.hot_keys = true;
  menu.entries = {menu_entry("Terminal", "t")};
  term::Buffer buf(term::Rect{0, 0, 60, 20});
  // With no filter to type into, draw_menu returns no cursor position.
  EXPECT_FALSE(draw_menu(buf, Theme{}, buf.area(), menu));
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->height, 3);
  EXPECT_NE(buf.row_text(rect->y + 1).find(" Terminal t"), std::string::npos);
}

}  // namespace
}  // namespace quendral
