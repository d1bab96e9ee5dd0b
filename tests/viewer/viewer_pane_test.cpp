#include "app/viewer/viewer_pane.h"

#include <gtest/gtest.h>

#include "app/term/width.h"
#include "app/ui/theme_style.h"
#include "app/viewer/viewer.h"
#include "app/viewer/viewer_keys.h"
#include "app/viewer/viewer_search.h"
#include "core/config/theme.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/viewer/viewer_test_support.h"

namespace quendral {
namespace {

class ViewerPaneTest : public ::testing::Test {
 protected:
  Viewer open(const std::string& name, const std::string& text) {
    testing::write_file(dir / name, text);
    return testing::open_now(dir / name);
  }
  term::Buffer draw(Viewer& v, std::uint16_t width = 40, std::uint16_t height = 12) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_viewer(buffer, buffer.area(), theme, v);
    return buffer;
  }
  // "/", the text and Enter, and the search's steps until it ends.
  static void search_by_keys(Viewer& v, std::string_view text) {
    handle_viewer_key(v, KeyChord{ChordKey::ch(U'/')}, std::nullopt);
    for (const char c : text) handle_viewer_key(v, KeyChord{ChordKey::ch(static_cast<char32_t>(c))}, std::nullopt);
    handle_viewer_key(v, KeyChord{ChordKey::named(ChordKey::Kind::Enter)}, std::nullopt);
    while (v.pending_search) search_in_viewer(v);
  }
  // The text of row y inside the frame.
  static std::string row(const term::Buffer& b, std::uint16_t y) {
    std::string text = b.row_text(y);
    return text.substr(std::string("║").size(), text.size() - 2 * std::string("║").size());
  }
  testing::ScratchDir dir;
  Theme theme;
};

TEST_F(ViewerPaneTest, TheGutterIsAsWideAsTheLineCount) {
  std::string nine, ten;
  for (int i = 1; i <= 9; ++i) nine += "n" + std::to_string(i) + "\n";
  ten = nine + "n10\n";
  Viewer a = open("nine.txt", nine);
  term::Buffer b = draw(a);
  EXPECT_TRUE(row(b, 1).starts_with("1 n1 "));
  Viewer c = open("ten.txt", ten);
  b = draw(c, 40, 16);
  EXPECT_TRUE(row(b, 9).starts_with(" 9 n9 "));
  EXPECT_TRUE(row(b, 10).starts_with("10 n10"));
  EXPECT_EQ(c.rows, 11u);  // 16 rows less the frame, the status row and two rows of key hints
}

// Wrapped, the keys move by rows: a line longer than the screen is read to
// its end, and End shows the last rows of the file.
TEST_F(ViewerPaneTest, WrappedLinesScrollByRowsToTheEndOfTheFile) {
  std::string first;
  for (int i = 0; i < 400; ++i) first += static_cast<char>('a' + i % 26);
  Viewer v = open("long.txt", first + "\nshort line\n" + std::string(500, 'X') + "END\n");
  auto press = [&](KeyChord key) {
    handle_viewer_key(v, key, std::nullopt);
    return draw(v);
  };
  term::Buffer b = press(KeyChord{ChordKey::ch(U'w')});
  ASSERT_EQ(v.rows, 7u);
  const std::size_t width = 36;  // 38 inside the frame less the gutter of "1 "
  EXPECT_EQ(row(b, 1), "1 " + first.substr(0, width));

  b = press(KeyChord{ChordKey::named(ChordKey::Kind::End)});
  const std::size_t last = 503 % width;  // the cells on the last row of "X…XEND"
  EXPECT_EQ(row(b, 7), "  " + std::string(last - 3, 'X') + "END" + std::string(width - last, ' '));
  EXPECT_EQ(row(b, 1), "  " + std::string(width, 'X'));

  b = press(KeyChord{ChordKey::named(ChordKey::Kind::Home)});
  b = press(KeyChord{ChordKey::named(ChordKey::Kind::PageDown)});
  EXPECT_EQ(row(b, 1), "  " + first.substr(7 * width, width));
  b = press(KeyChord{ChordKey::named(ChordKey::Kind::Down)});
  EXPECT_EQ(row(b, 1), "  " + first.substr(8 * width, width));
  // 400 characters take 12 rows: three Downs more reach the last and the
  // short line below it.
  for (int i = 0; i < 3; ++i) b = press(KeyChord{ChordKey::named(ChordKey::Kind::Down)});
  EXPECT_EQ(row(b, 1), "  " + first.substr(11 * width) + std::string(12 * width - 400, ' '));
  EXPECT_EQ(row(b, 2), "2 short line" + std::string(width - 10, ' '));
  b = press(KeyChord{ChordKey::named(ChordKey::Kind::Up)});
  EXPECT_EQ(row(b, 1), "  " + first.substr(10 * width, width));
  b = press(KeyChord{ChordKey::named(ChordKey::Kind::PageUp)});
  EXPECT_EQ(row(b, 1), "  " + first.substr(3 * width, width));
  b = press(KeyChord{ChordKey::named(ChordKey::Kind::PageUp)});
  EXPECT_EQ(row(b, 1), "1 " + first.substr(0, width));
  // A hit stands a third of the way down by rows: below the last two rows
  // of the long line before it, wherever the view was.
  press(KeyChord{ChordKey::named(ChordKey::Kind::PageDown)});
  press(KeyChord{ChordKey::ch(U'/')});
  for (char32_t c : std::u32string(U"short")) press(KeyChord{ChordKey::ch(c)});
  b = press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  ASSERT_EQ(v.matched, 1u);
  EXPECT_EQ(row(b, 1), "  " + first.substr(10 * width, width));
  EXPECT_EQ(row(b, 3), "2 short line" + std::string(width - 10, ' '));
}

// A file cut short while it is shown: its lines past the new end show
// nothing, and the next key reads it again.
TEST_F(ViewerPaneTest, AFileThatShrankShowsNoLinesPastItsEnd) {
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += std::to_string(i) + "\n";
  Viewer v = open("shr.txt", text);
  draw(v);
  handle_viewer_key(v, KeyChord{ChordKey::named(ChordKey::Kind::PageDown)}, std::nullopt);
  ASSERT_EQ(v.top, 7u);
  testing::write_file(dir / "shr.txt", "1\n2\n3\n4\n5\n");
  term::Buffer b = draw(v);
  for (std::uint16_t y = 1; y <= 7; ++y) EXPECT_EQ(row(b, y).find_first_not_of(" 0123456789"), std::string::npos) << row(b, y);
  EXPECT_EQ(row(b, 1), "   8" + std::string(34, ' '));

  handle_viewer_key(v, KeyChord{ChordKey::named(ChordKey::Kind::Down)}, std::nullopt);
  b = draw(v);
  EXPECT_EQ(viewer_title(v), " shr.txt · plain text · UTF-8 · 5 lines ");
  EXPECT_EQ(v.top, 4u);
  EXPECT_EQ(row(b, 1), "5 5" + std::string(35, ' '));
  EXPECT_EQ(row(b, 2), std::string(38, ' '));
}

TEST_F(ViewerPaneTest, EndBeforeTheLinesAreCountedShowsTheLastLinesWithoutNumbers) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "r" + std::to_string(i) + "\n";
  testing::write_file(dir / "tail.log", text);
  testing::HeldLoaders held;
  Result<Viewer> opened = open_viewer(dir / "tail.log", "F4", "F3", held.start());
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  draw(v);
  ASSERT_EQ(v.rows, 7u);
  viewer_go_to_end(v);
  testing::answer_end(held, v);
  term::Buffer b = draw(v);
  EXPECT_TRUE(row(b, 1).starts_with("  r294 ")) << row(b, 1);
  EXPECT_TRUE(row(b, 7).starts_with("  r300 ")) << row(b, 7);
  bool status_shown = false;
  for (std::uint16_t y = 8; y < 12; ++y) status_shown = status_shown || b.row_text(y).find("Line ? · 100%") != std::string::npos;
  EXPECT_TRUE(status_shown);

  held.run_all();
  EXPECT_TRUE(settle_viewer_end(v));
  b = draw(v);
  EXPECT_TRUE(row(b, 7).starts_with("300 r300 ")) << row(b, 7);
}

TEST_F(ViewerPaneTest, TabsCountTheDisplayWidthOfWideCharacters) {
  Viewer v = open("wide.txt", "中\tx\nab\tx\n");
  v.line_numbers = false;
  term::Buffer b = draw(v);
  EXPECT_EQ(b.at(5, 1).symbol, "x");  // 中 takes two columns, the tab two more
  EXPECT_EQ(b.at(5, 2).symbol, "x");
}

TEST_F(ViewerPaneTest, HitsShowAlsoOnLinesWhoseLowerCaseIsLonger) {
  Viewer v = open("dot.txt", "\u0130 abc\nzabc\n");
  v.line_numbers = false;
  v.search_text = "ABC";
  term::Buffer b = draw(v);
  const term::Style hit = theme_style(theme.cursor);
  EXPECT_EQ(b.at(3, 1).symbol, "a");
  EXPECT_EQ(b.at(3, 1).fg, *hit.fg);
  EXPECT_NE(b.at(1, 1).fg, *hit.fg);
  EXPECT_EQ(b.at(2, 2).fg, *hit.fg);
}

// A search in one long line of two hundred thousand hits, typed after
// "/": every hit on the screen is marked, the blanks between them are not,
// at the line's start, far along it, and wrapped.
TEST_F(ViewerPaneTest, ALineOfManyHitsIsDrawnWithEachHitMarked) {
  std::string line;
  for (int i = 0; i < 200'000; ++i) line += "ab ";
  Viewer v = open("hits.txt", line + "\n");
  v.line_numbers = false;
  for (char32_t c : std::u32string_view(U"/ab\n")) {
    handle_viewer_key(v, KeyChord{c == U'\n' ? ChordKey::named(ChordKey::Kind::Enter) : ChordKey::ch(c)}, std::nullopt);
    while (v.pending_search) search_in_viewer(v);
  }
  ASSERT_EQ(v.matched, 0u);
  const term::Style hit = theme_style(theme.cursor);
  for (const std::size_t column : {std::size_t{0}, std::size_t{300'000}}) {
    for (const bool wrap : {false, true}) {
      if (wrap && column != 0) continue;
      SCOPED_TRACE(std::to_string(column) + (wrap ? ", wrapped" : ""));
      v.column = column;
      v.wrap = wrap;
      const term::Buffer b = draw(v);
      for (std::uint16_t x = 1; x < 20; ++x) {
        const bool in_hit = (column + x - 1) % 3 != 2;
        EXPECT_EQ(b.at(x, 1).symbol, in_hit ? ((column + x - 1) % 3 == 0 ? "a" : "b") : " ") << x;
        EXPECT_EQ(b.at(x, 1).fg == *hit.fg, in_hit) << x;
      }
    }
  }
}

// A hit past the right edge of the screen is brought into view, marked:
// unwrapped, the view scrolls sideways to it; wrapped, the row of its line
// that holds it shows. Far along a line of wide rows, and half a megabyte
// into one line.
TEST_F(ViewerPaneTest, ASearchBringsAHitPastTheRightEdgeIntoView) {
  std::string rows_of_dashes;
  for (int i = 0; i < 60; ++i) rows_of_dashes += "row " + std::to_string(i) + " " + std::string(190, '-') + (i == 30 ? " FINDME" : "") + "\n";
  const std::string one_long_line = "start\n" + std::string(500'000, 'x') + "MIDDLENEEDLE" + std::string(300'000, 'y') + "\nend\n";
  struct Case {
    const char* name;
    const std::string& text;
    const char* needle;
    std::size_t line;
    std::uint16_t width, height;
  };
  const Case cases[] = {
      {"dashes.txt", rows_of_dashes, "FINDME", 30, 80, 24},
      {"dashes.txt", rows_of_dashes, "FINDME", 30, 120, 40},
      {"long.txt", one_long_line, "MIDDLENEEDLE", 1, 80, 24},
  };
  const term::Style marked = theme_style(theme.cursor);
  for (const Case& c : cases) {
    for (const bool wrap : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width) + (wrap ? ", wrapped" : ""));
      Viewer v = open(c.name, c.text);
      draw(v, c.width, c.height);
      if (wrap) handle_viewer_key(v, KeyChord{ChordKey::ch(U'w')}, std::nullopt);
      search_by_keys(v, c.needle);
      ASSERT_EQ(v.matched, c.line);
      const term::Buffer b = draw(v, c.width, c.height);
      // The rows of text without the line numbers, one after the other
      // (wrapped, the needle may go on in the next row); every character
      // takes one column.
      const std::size_t gutter = viewer_gutter_width(viewer_line_count(v).first);
      const std::size_t width = c.width - 2u - gutter;
      std::string screen;
      for (std::uint16_t y = 1; y <= v.rows; ++y) screen += row(b, y).substr(gutter);
      const std::size_t at = screen.find(c.needle);
      ASSERT_NE(at, std::string::npos) << screen;
      EXPECT_EQ(b.at(static_cast<std::uint16_t>(1 + gutter + at % width), static_cast<std::uint16_t>(1 + at / width)).fg,
                *marked.fg);
    }
  }
}

// After a hit far to the right, the next one at the start of a later line
// brings the view back to the line's start.
TEST_F(ViewerPaneTest, TheNextHitNearTheStartScrollsBack) {
  Viewer v = open("two.txt", std::string(300, '-') + "hit\nfiller\nhit here\n");
  draw(v);
  search_by_keys(v, "hit");
  ASSERT_EQ(v.matched, 0u);
  EXPECT_NE(draw(v).row_text(1).find("hit"), std::string::npos);
  EXPECT_GT(v.column, 0u);
  handle_viewer_key(v, KeyChord{ChordKey::ch(U'n')}, std::nullopt);
  ASSERT_EQ(v.matched, 2u);
  EXPECT_EQ(v.column, 0u);
  EXPECT_TRUE(row(draw(v), 3).starts_with("3 hit here")) << row(draw(v), 3);
}

TEST_F(ViewerPaneTest, WrappedLinesFillRowsAndControlCharactersShowAsDots) {
  Viewer v = open("long.txt", std::string(114, 'w') + "\nx\x01y\n");
  v.line_numbers = false;
  v.wrap = true;
  term::Buffer b = draw(v);  // 38 columns of text
  EXPECT_EQ(row(b, 3), std::string(38, 'w'));
  EXPECT_TRUE(row(b, 4).starts_with("x·y "));
}

TEST_F(ViewerPaneTest, StatusAndTitleRows) {
  Viewer v = open("empty.txt", "");
  term::Buffer b = draw(v, 60, 8);
  EXPECT_NE(b.row_text(0).find(" empty.txt · plain text · UTF-8 · 0 lines "), std::string::npos);
  EXPECT_TRUE(row(b, 4).starts_with("Line 1 · 100%"));
}

// On a narrow terminal the title and the last row of keys that do not fit
// show "…" rather than stopping short; the last key, the one that closes,
// stays whole after it.
TEST_F(ViewerPaneTest, ATitleAndKeysTooWideForTheFrameEndWithAnEllipsis) {
  Viewer v = open("wide.txt", "text\n");
  for (const std::uint16_t width : {std::uint16_t{30}, std::uint16_t{50}}) {
    SCOPED_TRACE(width);
    term::Buffer b = draw(v, width, 10);
    const std::string title = b.row_text(0);
    if (term::display_width(" wide.txt · plain text · UTF-8 · 1 line ") > width - 2u) {
      EXPECT_TRUE(title.ends_with("\u2026\u2557")) << title;
    }
    // The bottom two rows inside the frame hold the keys.
    const std::string last = row(b, 8);
    std::string trimmed = last;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    EXPECT_TRUE(trimmed.ends_with("\u2026 \u00B7 Esc or F3 close")) << row(b, 7) << "\n" << last;
  }
}

TEST_F(ViewerPaneTest, CommentsTakeTheHiddenRoleInItalics) {
  Viewer v = open("c.py", "x = 1  # note\n");
  ASSERT_TRUE(v.highlighting.syntax);
  v.line_numbers = false;
  term::Buffer b = draw(v);
  const std::uint16_t at = static_cast<std::uint16_t>(1 + std::string("x = 1  ").size());
  EXPECT_EQ(b.at(at, 1).symbol, "#");
  EXPECT_EQ(b.at(at, 1).fg, *parse_hex_color(theme.hidden.fg));
  EXPECT_TRUE(has(b.at(at, 1).modifiers, term::Modifier::Italic));
  ASSERT_TRUE(v.render_cache);
  EXPECT_EQ(v.render_cache->lines.size(), 1u);
}

}  // namespace
}  // namespace quendral
