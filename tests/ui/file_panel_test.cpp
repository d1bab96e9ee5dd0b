/*
 * Draws a file panel into an in-memory buffer and compares the cells with the expected text and
 * colours; the column, scrolling and centring helpers are also tested on their own. Tests fill the
 * first panel of an App by hand, draw it, and read rows back without the side borders. Drawing
 * also writes to the panel: it settles the scroll position and the number of rows shown, so a
 * second draw starts from what the first one left. Row 0 is the top border, row 1 the header, and
 * entries start at row 2.
 */
#include "app/ui/file_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/ui/panel_columns.h"
#include "app/ui/theme_style.h"
#include "core/code/entry_icon.h"
#include "core/compare/folder_compare.h"
#include "core/text/local_time.h"
#include "core/i18n/size_text.h"
#include "tests/support/scratch.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

PanelEntry file(const std::string& folder, std::string name, uint64_t size = 10) {
  PanelEntry e;
  // The place must be built before the next line moves the name away.
  e.place = folder + "/" + name;
  e.name = std::move(name);
  e.size = size;
  return e;
}

PanelEntry folder(const std::string& parent, std::string name) {
  // The 4096 is a directory's own size, which the size column must not show; it prints SUB-DIR
  // instead.
  PanelEntry e = file(parent, std::move(name), 4096);
  e.is_dir = true;
  return e;
}

PanelEntry parent_entry() {
  PanelEntry e;
  e.name = "..";
  e.place = "/";
  e.is_dir = true;
  return e;
}

// The text of one row inside the panel's side borders.
std::string inner_row(const term::Buffer& b, uint16_t y) {
  std::string row;
  // Symbols are joined as UTF-8, so a line-drawing character takes three bytes in the result.
  // Offsets into the string count bytes, not columns.
  for (uint16_t x = 1; x + 1 < b.area().width; ++x) row += b.at(x, y).symbol;
  return row;
}

class PanelTest : public ::testing::Test {
 protected:
  Panel& panel() { return app.panels()[0]; }
  term::Buffer draw(uint16_t width, uint16_t height) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_panel(buffer, app, 0, buffer.area());
    return buffer;
  }
  // Replaces the path and entries only; cursor, marks and scroll position stay as the test left
  // them.
  void list(size_t count) {
    panel().path = "/p";
    panel().entries.clear();
    for (size_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "entry-%03zu", i);
      panel().entries.push_back(file("/p", name));
    }
  }
  App app;
};

TEST(PanelColumns, ModifiedColumnFromFortyFourColumns) {
  // Marks take 2 columns, a separator 1 and the size 9, so 43 inner columns leave 43 - 12 = 31 for
  // the name. The date adds a separator and 16 columns, so 44 leave 44 - 29 = 15.
  struct Case {
    size_t inner;
    bool modified;
    size_t name;
  } cases[] = {{12, false, 0}, {43, false, 31}, {44, true, 15}, {80, true, 51}};
  for (const auto& c : cases) {
    PanelColumns cols = panel_columns(c.inner);
    EXPECT_EQ(cols.modified, c.modified) << c.inner;
    EXPECT_EQ(cols.name, c.name) << c.inner;
  }
}

TEST(PanelColumns, ScrollBringsTheCursorIntoViewAndKeepsTheLastPageFull) {
  // A cursor at 57 with ten rows needs 57 - 10 + 1 = 48 as the first row. With 20 rows the start
  // drops from 90 to 100 - 20 = 80, although the cursor was in view, so that no blank rows follow
  // the last entry.
  struct Case {
    const char* name;
    size_t cursor, first, length, rows, want;
  } cases[] = {
      {"cursor below the page", 57, 0, 100, 10, 48},
      {"cursor inside the page", 50, 48, 100, 10, 48},
      {"cursor above the page", 47, 48, 100, 10, 47},
      {"short listing", 3, 0, 5, 10, 0},
      {"taller panel fills the last page", 99, 90, 100, 20, 80},
      {"cursor beyond an empty listing", 4, 2, 0, 10, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settle_first_shown(c.cursor, c.first, c.length, c.rows), c.want) << c.name;
}

TEST_F(PanelTest, HeaderNamesTheColumnsAtBothWidths) {
  list(1);
  // Inner width 43: name part 31, no date column.
  term::Buffer narrow = draw(45, 8);
  // Centring puts the odd blank on the right: 31 - 4 = 27 splits into 13 and 14.
  EXPECT_EQ(inner_row(narrow, 1), "  " + std::string(13, ' ') + "Name" + std::string(14, ' ') + "│  Size   ");
  // Inner width 44: name part 15 and the date column.
  term::Buffer wide = draw(46, 8);
  EXPECT_EQ(inner_row(wide, 1), "       Name      │  Size   │    Modified    ");
}

TEST_F(PanelTest, HundredEntriesInTenRowsScrollWithTheCursor) {
  list(100);
  panel().cursor = 0;
  draw(40, 15);  // inner height 13: header, ten rows, separator, footer
  EXPECT_EQ(panel().shown_rows, 10u);
  EXPECT_EQ(panel().first_shown, 0u);

  panel().cursor = 57;
  term::Buffer b = draw(40, 15);
  EXPECT_EQ(panel().first_shown, 48u);
  EXPECT_NE(inner_row(b, 2).find("entry-048"), std::string::npos);
  EXPECT_NE(inner_row(b, 11).find("entry-057"), std::string::npos);

  // Rows 48 to 57 are in view, so 50 moves nothing, while 47 scrolls up by just one.
  panel().cursor = 50;
  draw(40, 15);
  EXPECT_EQ(panel().first_shown, 48u);
  panel().cursor = 47;
  draw(40, 15);
  EXPECT_EQ(panel().first_shown, 47u);
}

TEST_F(PanelTest, TooSmallPanelShowsOnlyItsFrame) {
  list(100);
  panel().cursor = 90;
  panel().first_shown = 7;
  panel().shown_rows = 99;
  // A height of 5 leaves three inner rows, taken by header, separator and footer. A width of 13
  // leaves 11 columns, fewer than the 12 for marks, separator and size. The stored scroll values
  // must survive both.
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{40, 5}, {13, 20}}) {
    term::Buffer b = draw(w, h);
    EXPECT_EQ(panel().first_shown, 7u) << w << "x" << h;
    EXPECT_EQ(panel().shown_rows, 99u) << w << "x" << h;
    EXPECT_EQ(b.at(0, 0).symbol, "╔");
    EXPECT_EQ(inner_row(b, 2), std::string(w - 2, ' '));
  }
}

TEST_F(PanelTest, ShortListingIsFollowedByColumnLines) {
  list(5);
  term::Buffer b = draw(46, 15);
  // Inner 44: mark 2 + name 15, "│", size 9, "│", no date filler.
  const std::string filler = std::string(17, ' ') + "│" + std::string(9, ' ') + "│" + std::string(16, ' ');
  // Five entries fill rows 2 to 6, which leaves 7 to 11 of the ten list rows for filler.
  for (uint16_t y = 7; y <= 11; ++y) EXPECT_EQ(inner_row(b, y), filler) << y;
  // Six bytes are two of the three-byte line characters.
  EXPECT_EQ(inner_row(b, 12).substr(0, 6), "──");
}

TEST_F(PanelTest, SizeAndDateCells) {
  panel().path = "/p";
  PanelEntry measured = folder("/p", "big");
  PanelEntry f = file("/p", "notes.txt", 1234);
  f.mtime_ns = 1700000000ULL * 1000000000;
  panel().entries = {parent_entry(), folder("/p", "src"), measured, f};
  // A measured folder shows its total in place of SUB-DIR; sizes are looked up by the entry's
  // path.
  panel().folder_sizes[measured.path()] = 5000;
  term::Buffer b = draw(46, 10);
  struct Want {
    uint16_t y;
    std::string size;
  } wants[] = {{2, "  UP--DIR"}, {3, "  SUB-DIR"}, {4, "     " + format_size(5000)}, {5, "     1234"}};
  for (const auto& w : wants) {
    const std::string row = inner_row(b, w.y);
    // The separator is three bytes long, hence the + 3 to reach the nine-column size cell.
    EXPECT_EQ(row.substr(row.find("│") + 3, 9), w.size) << w.y;
  }
  const std::string last = inner_row(b, 5);
  EXPECT_EQ(last.substr(last.rfind("│") + 3), format_local_time(1700000000));
  const std::string up = inner_row(b, 2);
  EXPECT_EQ(up.substr(up.rfind("│") + 3), std::string(16, ' '));
  EXPECT_EQ(up.substr(0, 6), "    ..");
}

TEST_F(PanelTest, RowColours) {
  // A reference to the live theme, so it also sees the cursor background being cleared further
  // down.
  const Theme& t = app.looks().theme;
  const term::Color panel_bg = *parse_hex_color(t.panel.bg);
  panel().path = "/p";
  panel().entries = {folder("/p", "marked-dir"), folder("/p", "plain-dir"), folder("/p", "marked-cur")};
  panel().marks = {"/p/marked-dir", "/p/marked-cur"};
  panel().cursor = 2;
  term::Buffer b = draw(40, 10);
  // Column 5 is the first letter of the name; column 3 would give the icon's colour instead.
  const term::Cell& marked = b.at(5, 2);
  EXPECT_EQ(marked.fg, *parse_hex_color(t.marked.fg));
  EXPECT_EQ(marked.bg, panel_bg);
  const term::Cell& dir = b.at(5, 3);
  EXPECT_EQ(dir.fg, *parse_hex_color(t.directory.fg));
  const term::Cell& both = b.at(5, 4);
  EXPECT_EQ(both.fg, *parse_hex_color(t.marked_cursor.fg));
  EXPECT_EQ(both.bg, *parse_hex_color(t.marked_cursor.bg));

  // A cursor role without a background gives the terminal's default.
  app.looks().theme.cursor.bg.clear();
  // Without its mark the cursor row falls back from the marked_cursor role to the plain cursor
  // role.
  panel().marks.clear();
  b = draw(40, 10);
  EXPECT_EQ(b.at(5, 4).bg, term::Color::reset());
  EXPECT_EQ(b.at(5, 4).fg, *parse_hex_color(t.cursor.fg));
}

// The icon in front of a name takes its own colour, but not on the cursor's
// row or a marked one, whose colours say what they are; the parent row has
// no icon.
TEST_F(PanelTest, IconTakesItsOwnColourOutsideTheCursorAndTheMarks) {
  const Theme& t = app.looks().theme;
  const EntryIcon cargo = entry_icon("Cargo.toml", false, false, nullptr);
  ASSERT_FALSE(cargo.colour.empty());
  panel().path = "/p";
  // All three files share a name and so an icon, but marks hold places, so distinct places let one
  // be marked alone.
  PanelEntry marked = file("/p", "Cargo.toml"), cursor = file("/p", "Cargo.toml");
  marked.place = "/p/marked/Cargo.toml";
  cursor.place = "/p/cursor/Cargo.toml";
  panel().entries = {parent_entry(), file("/p", "Cargo.toml"), marked, cursor};
  panel().marks = {"/p/marked/Cargo.toml"};
  panel().cursor = 3;
  const term::Buffer b = draw(40, 10);
  constexpr uint16_t kIconX = 3;  // after the side border and the two mark columns
  EXPECT_EQ(inner_row(b, 2).substr(0, 6), "    ..");
  for (uint16_t y = 3; y <= 5; ++y) EXPECT_EQ(b.at(kIconX, y).symbol, cargo.glyph) << y;
  EXPECT_EQ(b.at(kIconX, 3).fg, *parse_hex_color(cargo.colour));
  EXPECT_EQ(b.at(kIconX, 4).fg, *parse_hex_color(t.marked.fg));
  EXPECT_EQ(b.at(kIconX, 5).fg, *parse_hex_color(t.cursor.fg));
  // The name after it keeps the row's own colour.
  EXPECT_EQ(b.at(kIconX + 2, 3).fg, *parse_hex_color(t.panel.fg));
}

TEST_F(PanelTest, FooterDescribesMarksErrorsAndTheCursorEntry) {
  panel().path = "/p";
  panel().entries = {file("/p", "a.txt", 100), file("/p", "b.txt", 200), file("/p", "c.txt", 300)};
  panel().cursor = 1;
  term::Buffer b = draw(40, 8);
  const std::string plain = inner_row(b, 6);
  // The 38 inner columns hold 5 for the name, 4 for the size with its leading blank, and 29 blanks
  // between.
  EXPECT_EQ(plain, "b.txt" + std::string(38 - 5 - 4, ' ') + " 200");

  panel().marks = {"/p/a.txt", "/p/b.txt", "/p/c.txt"};
  panel().marked_size = 600;
  b = draw(40, 8);
  const std::string text = "600 in 3 marked";
  EXPECT_EQ(inner_row(b, 6), std::string(11, ' ') + text + std::string(12, ' '));
  EXPECT_EQ(b.at(12, 6).fg, *parse_hex_color(app.looks().theme.marked.fg));

  // The marks are still set, so this shows that a listing error takes the footer before them and
  // before the cursor's entry.
  panel().listing_error = "Permission denied (os error 13)";
  b = draw(40, 8);
  EXPECT_EQ(inner_row(b, 6), "Permission denied (os error 13)" + std::string(7, ' '));
}

TEST_F(PanelTest, LongNameLeavesTheSizeAtTheRightEdge) {
  panel().path = "/p";
  panel().entries = {file("/p", std::string(60, 'n'), 4321)};
  term::Buffer b = draw(40, 8);
  // The name is cut, never the size: 32 letters, the ellipsis and five columns for " 4321" make
  // 38.
  EXPECT_EQ(inner_row(b, 6), std::string(32, 'n') + "… 4321");
}

TEST_F(PanelTest, LinkTargetIsReadOnceAndShownInTheFooter) {
  testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  const std::filesystem::path link = dir / "ln";
  std::filesystem::create_symlink("first-target", link);

  panel().path = dir;
  PanelEntry e = file(dir.string(), "ln");
  e.is_link = true;
  panel().entries = {e};
  term::Buffer b = draw(50, 8);
  EXPECT_EQ(inner_row(b, 6).substr(0, 18), "ln -> first-target");

  // The link now points elsewhere, yet the footer keeps the first target: a redraw does not read
  // the link again.
  std::filesystem::remove(link);
  std::filesystem::create_symlink("second-target", link);
  b = draw(50, 8);
  EXPECT_EQ(inner_row(b, 6).substr(0, 18), "ln -> first-target");
}

TEST_F(PanelTest, EntriesTheComparisonFoundTheSameAreMarked) {
  panel().path = "/p";
  panel().entries = {parent_entry(), file("/p", "same.txt"), file("/p", "changed.txt")};
  auto comparison = std::make_shared<FolderCompare>("/p", "/q", false);
  // States are keyed by entry name. changed.txt has none and so keeps its mark columns blank.
  comparison->results.states = {{"same.txt", FolderEntryState::Same}};
  panel().compare = PanelCompare{comparison, 0, false};
  panel().cursor = 1;
  term::Buffer b = draw(40, 8);
  EXPECT_EQ(inner_row(b, 2).substr(0, 2), "  ");  // never on the parent entry
  EXPECT_EQ(inner_row(b, 3).substr(0, 2), "= ");
  EXPECT_EQ(b.at(1, 3).fg, *parse_hex_color(app.looks().theme.git_ignored.fg));
  EXPECT_EQ(b.at(1, 3).bg, *parse_hex_color(app.looks().theme.cursor.bg));  // over the cursor row's background
  EXPECT_EQ(inner_row(b, 4).substr(0, 2), "  ");
}

TEST(CenterInWidth, PadsOnBothSides) {
  // Five spare columns split into two on the left and three on the right. Text that is too wide
  // comes back whole, and a tab becomes a question mark so that it takes one column.
  EXPECT_EQ(center_in_width("ab", 7), "  ab   ");
  EXPECT_EQ(center_in_width("wide text", 4), "wide text");
  EXPECT_EQ(center_in_width("a\tb", 5), " a?b ");
}

}  // namespace
}  // namespace quendral
