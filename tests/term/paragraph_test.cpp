/*
 * Checks the wrapping of styled lines to a width in display columns, and the drawing of paragraphs
 * into a cell buffer. The wrapping tables compare plain text through the helper wrapped, while a
 * separate test looks at the spans to see that styles survive a break. The paragraph tests then
 * read whole buffer rows, which brings wrapping, scrolling, alignment and the border together.
 */
#include "app/term/paragraph.h"

#include <gtest/gtest.h>

namespace quendral::term {
namespace {

// Drops the styles and keeps the text of each row, so the tables can state rows as strings.
std::vector<std::string> wrapped(std::string_view text, size_t width, bool trim = true) {
  std::vector<std::string> out;
  for (const auto& l : wrap_line(Line(std::string(text)), width, trim)) out.push_back(l.plain());
  return out;
}

using Rows = std::vector<std::string>;

TEST(WrapLine, BreaksAtSpacesByDisplayWidth) {
  // A word wider than a whole row is broken, and it begins on the row already started: "ab cdefgh"
  // at width 4 gives "ab c" first. Each CJK character takes two columns, so width 5 holds two of
  // them, and an e with its combining accent takes one.
  struct Case {
    const char* name;
    const char* text;
    size_t width;
    Rows want;
  } cases[] = {
      {"fits", "one two", 10, {"one two"}},
      {"at_space", "one two three", 7, {"one two", "three"}},
      {"exact_fit", "abc def", 3, {"abc", "def"}},
      {"long_word_broken", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
      {"long_word_after_text", "ab cdefgh", 4, {"ab c", "defg", "h"}},
      {"runs_of_spaces_dropped_at_breaks", "aa    bb", 3, {"aa", "bb"}},
      {"leading_spaces_kept", "  ab cd", 5, {"  ab", "cd"}},
      {"wide_by_columns", "中文 字符串", 5, {"中文", "字符", "串"}},
      {"wide_not_split_across_edge", "a中文", 4, {"a中", "文"}},
      {"combining_counts_one", "e\xCC\x81" "e\xCC\x81" "e\xCC\x81 x", 3, {"e\xCC\x81" "e\xCC\x81" "e\xCC\x81", "x"}},
      {"empty", "", 5, {""}},
      {"only_spaces", "    ", 2, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.text, c.width), c.want) << c.name;
  // No character fits into zero columns, so there are no rows at all, while an empty text at a
  // real width still gives one empty row.
  EXPECT_TRUE(wrap_line(Line("abc"), 0).empty());
}

// The message dialog, the help and the guide wrap without trimming: their
// wrapped lines start at a word all the same, and only the spaces that end
// the text are kept.
TEST(WrapLine, TheBreakTakesItsSpacesWithOrWithoutTrim) {
  // The first row of the full stop case is exactly 29 columns wide, so the space behind it falls
  // past the edge and must not open the next row. The last case fits its width of 7 whole, which
  // makes its end the only place where the two modes differ.
  struct Case {
    const char* name;
    const char* text;
    size_t width;
    Rows trimmed;
    Rows untrimmed;
  } cases[] = {
      {"one_space", "Install ImageMagick (imagemagick.org), or run it", 20,
       {"Install ImageMagick", "(imagemagick.org),", "or run it"},
       {"Install ImageMagick", "(imagemagick.org),", "or run it"}},
      {"after_a_full_stop", "a part is damaged or missing. long.avi was left as it was", 29,
       {"a part is damaged or missing.", "long.avi was left as it was"},
       {"a part is damaged or missing.", "long.avi was left as it was"}},
      {"a_run_of_spaces", "ab  cd", 4, {"ab", "cd"}, {"ab", "cd"}},
      {"break_right_after_the_edge", "abcd efgh", 4, {"abcd", "efgh"}, {"abcd", "efgh"}},
      {"leading_spaces_stay", "  ab cd", 5, {"  ab", "cd"}, {"  ab", "cd"}},
      {"spaces_that_end_the_text", "ab cd  ", 7, {"ab cd"}, {"ab cd  "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapped(c.text, c.width, true), c.trimmed) << c.name;
    EXPECT_EQ(wrapped(c.text, c.width, false), c.untrimmed) << c.name;
  }
}

TEST(WrapLine, KeepsSpanStylesAcrossBreaks) {
  Style red;
  red.with_fg(Color::named(NamedColor::Red));
  Line line(std::vector<Span>{{"plain ", {}}, {"red words", red}});
  // "plain red" fills the 9 columns exactly, so the break falls inside the second span and both of
  // its parts have to carry the red style.
  auto rows = wrap_line(line, 9);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].spans.size(), 2u);
  EXPECT_EQ(rows[0].spans[0].content, "plain ");
  EXPECT_EQ(rows[0].spans[1].content, "red");
  EXPECT_EQ(rows[0].spans[1].style, red);
  ASSERT_EQ(rows[1].spans.size(), 1u);
  EXPECT_EQ(rows[1].spans[0].content, "words");
  EXPECT_EQ(rows[1].spans[0].style, red);
}

TEST(Paragraph, RendersWrappedAlignedAndScrolledInsideItsBlock) {
  Buffer b(Rect{0, 0, 9, 5});
  Paragraph p("alpha beta gamma\nend");
  p.wrap().alignment(Alignment::Right).scroll(1).block(Block{});
  // The width passed is that inside the border, 9 - 2 = 7. Scrolling doesn't lower the count.
  EXPECT_EQ(p.line_count(7), 4u);  // "alpha", "beta", "gamma", "end"
  p.render(b.area(), b);
  EXPECT_EQ(b.row_text(0), "┌───────┐");
  // The border leaves 3 rows for 4 lines, and scrolling by 1 drops "alpha" off the top. Right
  // alignment puts 7 - 4 = 3 spaces before "beta".
  EXPECT_EQ(b.row_text(1), "│   beta│");
  EXPECT_EQ(b.row_text(2), "│  gamma│");
  EXPECT_EQ(b.row_text(3), "│    end│");
  EXPECT_EQ(b.row_text(4), "└───────┘");
}

TEST(Paragraph, WithoutWrapCutsLinesAtTheEdge) {
  Buffer b(Rect{0, 0, 5, 2});
  Line centred("ab");
  centred.aligned(Alignment::Center);
  Paragraph p(std::vector<Line>{Line("abcdefgh"), centred});
  p.render(b.area(), b);
  EXPECT_EQ(b.row_text(0), "abcde");
  // Three columns are left over around "ab": one goes to the left and two to the right. The
  // alignment comes from the line itself, as the paragraph sets none.
  EXPECT_EQ(b.row_text(1), " ab  ");
}

}  // namespace
}  // namespace quendral::term
