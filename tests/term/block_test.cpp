/*
 * Renders blocks into small buffers and compares whole rows of text, so a border or title one cell
 * off shows up; inner areas and cell styles are checked beside them.
 */
#include "app/term/block.h"

#include <gtest/gtest.h>

namespace quendral::term {
namespace {

std::vector<std::string> rows(const Buffer& b) {
  std::vector<std::string> out;
  for (uint16_t y = b.area().top(); y < b.area().bottom(); ++y) out.push_back(b.row_text(y));
  return out;
}

using Rows = std::vector<std::string>;

TEST(Block, DrawsBordersAndReportsTheInnerArea) {
  Buffer b(Rect{0, 0, 6, 4});
  Block block;
  block.border_set(BorderSet::double_line());
  block.render(b.area(), b);
  EXPECT_EQ(rows(b), (Rows{"╔════╗", "║    ║", "║    ║", "╚════╝"}));
  EXPECT_EQ(block.inner(Rect{0, 0, 6, 4}), (Rect{1, 1, 4, 2}));
  // Two borders need two columns and two rows, so a 1x1 area must give an empty inner area, not a
  // wrapped-around size.
  EXPECT_EQ(block.inner(Rect{0, 0, 1, 1}).area(), 0u);

  Buffer top_only(Rect{0, 0, 4, 2});
  Block line;
  line.borders(Borders::Top);
  line.render(top_only.area(), top_only);
  EXPECT_EQ(rows(top_only), (Rows{"────", "    "}));
  EXPECT_EQ(line.inner(Rect{0, 0, 4, 2}), (Rect{0, 1, 4, 1}));
}

TEST(Block, PlacesTitlesLeftCentreRightOnBothBorders) {
  Buffer b(Rect{0, 0, 16, 3});
  Block block;
  // Between the corners lie 14 columns: the 5 of " mid " leave 9, split 4 before and 5 after.
  // Titles sharing a side and alignment keep one border cell between them, as in "a─b".
  block.title(Line("L"))
      .title(Line(" mid ").aligned(Alignment::Center))
      .title(Line("R").aligned(Alignment::Right))
      .title(Line("a"), TitlePosition::Bottom)
      .title(Line("b"), TitlePosition::Bottom)
      .title(Line("end").aligned(Alignment::Right), TitlePosition::Bottom);
  block.render(b.area(), b);
  EXPECT_EQ(rows(b), (Rows{"┌L─── mid ────R┐", "│              │", "└a─b────────end┘"}));
}

TEST(Block, TitlesAreCutToTheRoomAndKeepTheBorderColours) {
  Buffer b(Rect{0, 0, 8, 2});
  Style border;
  border.with_fg(Color::named(NamedColor::Yellow)).with_bg(Color::indexed(4));
  Style title_style;
  title_style.with(Modifier::Bold);
  Block block;
  block.border_style(border).title(Line("a long title", title_style));
  block.render(b.area(), b);
  // Width 8 less two corners leaves 6 columns, hence "a long".
  EXPECT_EQ(b.row_text(0), "┌a long┐");
  // The title's style sets no colours, so the border's remain under its bold.
  EXPECT_EQ(b.at(1, 0).fg, Color::named(NamedColor::Yellow));
  EXPECT_EQ(b.at(1, 0).bg, Color::indexed(4));
  EXPECT_TRUE(has(b.at(1, 0).modifiers, Modifier::Bold));
  EXPECT_FALSE(has(b.at(7, 0).modifiers, Modifier::Bold));
}

}  // namespace
}  // namespace quendral::term
