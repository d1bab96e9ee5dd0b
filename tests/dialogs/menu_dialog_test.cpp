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
  EXPECT_EQ(full->height, 5);
  EXPECT_EQ(full->width, 19 + 3 + 6);

  menu.filter = "zzz";
  term::Buffer none(term::Rect{0, 0, 80, 24});
  auto cursor = draw_menu(none, Theme{}, none.area(), menu);
  auto rect = testing_support::frame_rect(none);
  ASSERT_TRUE(rect && cursor);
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
  EXPECT_NE(buf.row_text(first).find("entry 6 "), std::string::npos);
  EXPECT_NE(buf.row_text(first + 9).find("entry 15 "), std::string::npos);
  term::Style chosen = theme_style(Theme{}.dialog_input);
  EXPECT_EQ(buf.at(rect->x + 2, first + 9).bg, *chosen.bg);
  EXPECT_NE(buf.at(rect->x + 2, first + 8).bg, *chosen.bg);

  menu.cursor = 99;  // no such entry: from the top, nothing highlighted
  term::Buffer top(term::Rect{0, 0, 60, 15});
  draw_menu(top, Theme{}, top.area(), menu);
  EXPECT_NE(top.row_text(first).find("entry 1 "), std::string::npos);
  for (std::uint16_t y = first; y < first + 10; ++y) EXPECT_NE(top.at(rect->x + 2, y).bg, *chosen.bg);
}

TEST(MenuDialog, HotKeyMenusHaveNoFilterLine) {
  modal::Menu menu;
  menu.title = "User menu";
  menu.hot_keys = true;
  menu.entries = {menu_entry("Terminal", "t")};
  term::Buffer buf(term::Rect{0, 0, 60, 20});
  EXPECT_FALSE(draw_menu(buf, Theme{}, buf.area(), menu));
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->height, 3);
  EXPECT_NE(buf.row_text(rect->y + 1).find(" Terminal t"), std::string::npos);
}

}  // namespace
}  // namespace quendral
