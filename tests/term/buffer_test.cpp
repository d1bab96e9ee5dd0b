#include "app/term/buffer.h"

#include <gtest/gtest.h>

namespace quendral::term {
namespace {

Buffer make(uint16_t w, uint16_t h = 1) { return Buffer(Rect{0, 0, w, h}); }

TEST(Buffer, WritesTextByClusterAndReturnsTheColumnAfterIt) {
  struct Case {
    const char* text;
    uint16_t width;
    const char* row;
    uint16_t end;
  } cases[] = {
      {"abc", 6, "abc   ", 3},
      {"a中b", 6, "a中b  ", 4},                 // the wide cluster's right half is an empty continuation
      {"e\xCC\x81t\xCC\x88", 4, "e\xCC\x81t\xCC\x88  ", 2},  // combining marks stay in their cell
      {"abcdef", 4, "abcd", 4},                 // cut at the buffer's edge
      {"abc中", 4, "abc ", 3},                  // a wide cluster that does not fit whole is left out
      {"a\x1b[31mb", 6, "a[31mb", 6},           // ESC takes no cell and never enters one
      {"x\ty\r\n", 4, "xy  ", 2},
      {"\xC2\x9B" "1", 3, "1  ", 1},            // a C1 control as well
      {"\xFF" "z", 3, "\xEF\xBF\xBDz ", 2},     // a broken byte is shown as U+FFFD
  };
  for (const auto& c : cases) {
    Buffer b = make(c.width);
    EXPECT_EQ(b.set_string(0, 0, c.text, Style{}), c.end) << c.text;
    EXPECT_EQ(b.row_text(0), c.row) << c.text;
  }
}

TEST(Buffer, MaxWidthAndStyleApplyToWrittenCellsOnly) {
  Buffer b = make(6);
  Style red;
  red.with_fg(Color::named(NamedColor::Red)).with(Modifier::Bold);
  EXPECT_EQ(b.set_stringn(1, 0, "abcdef", 3, red), 4);
  EXPECT_EQ(b.row_text(0), " abc  ");
  EXPECT_EQ(b.at(0, 0).fg, Color::reset());
  EXPECT_EQ(b.at(1, 0).fg, Color::named(NamedColor::Red));
  EXPECT_TRUE(has(b.at(3, 0).modifiers, Modifier::Bold));
  EXPECT_EQ(b.at(4, 0).modifiers, Modifier::None);
  // Writing outside does nothing.
  EXPECT_EQ(b.set_string(9, 0, "x", red), 9);
  EXPECT_EQ(b.set_string(0, 3, "x", red), 0);
}

TEST(Buffer, OverwritingHalfOfAWideClusterClearsTheOtherHalf) {
  Buffer b = make(6);
  b.set_string(0, 0, "中文", Style{});
  b.set_string(1, 0, "x", Style{});  // lands on the continuation of 中
  EXPECT_EQ(b.row_text(0), " x文  ");
  b.set_string(2, 0, "y", Style{});  // lands on the first half of 文
  EXPECT_EQ(b.row_text(0), " xy   ");
  EXPECT_FALSE(b.at(3, 0).is_continuation());

  // A run of text over wide clusters mends them at its two edges, wherever
  // it starts and ends.
  struct Run {
    uint16_t x;
    const char* text;
    const char* row;
  } runs[] = {
      {1, "xyz", " xyz中"},   // starts on a right half, ends before a whole cluster
      {1, "xyzw", " xyzw "},  // ends on a left half
      {0, "ab", "ab文中"},     // covers one cluster whole
      {2, "q", "中q 中"},      // one letter on a left half
  };
  for (const Run& r : runs) {
    Buffer wide = make(6);
    wide.set_string(0, 0, "中文中", Style{});
    wide.set_string(r.x, 0, r.text, Style{});
    EXPECT_EQ(wide.row_text(0), r.row) << r.text << " at " << r.x;
    for (uint16_t x = 0; x < 6; ++x)
      if (wide.at(x, 0).is_continuation()) {
        EXPECT_TRUE(x > 0 && !wide.at(x - 1, 0).is_continuation()) << r.text;
      }
  }
}

TEST(Buffer, PictureCoversItsAreaWithSkippedCells) {
  Buffer b = make(5, 3);
  b.set_picture(Rect{1, 0, 3, 2}, "\x1b_Gpicture\x1b\\");
  EXPECT_EQ(b.at(1, 0).symbol, "\x1b_Gpicture\x1b\\");
  EXPECT_EQ(b.at(1, 0).fixed_width, 3);
  EXPECT_FALSE(b.at(1, 0).skip);
  for (auto [x, y] : {std::pair{2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}}) EXPECT_TRUE(b.at(x, y).skip) << x << "," << y;
  EXPECT_FALSE(b.at(0, 0).skip);
  EXPECT_FALSE(b.at(1, 2).skip);
}

TEST(Buffer, StripControlCharactersSparesPicturesAndBlanksEmptiedCells) {
  Buffer b = make(4);
  b.at(0, 0).symbol = "\x1b";
  b.at(1, 0).symbol = "a\rb";
  b.at(2, 0).symbol = "\xC2\x85";
  b.set_picture(Rect{3, 0, 1, 1}, "\x1bPq#\x1b\\");
  b.strip_control_characters();
  EXPECT_EQ(b.at(0, 0).symbol, " ");
  EXPECT_EQ(b.at(1, 0).symbol, "ab");
  EXPECT_EQ(b.at(2, 0).symbol, " ");
  EXPECT_EQ(b.at(3, 0).symbol, "\x1bPq#\x1b\\");
}

TEST(Buffer, SetStyleAndResetWorkOnTheClippedArea) {
  Buffer b(Rect{2, 1, 4, 2});  // a buffer that does not start at the origin
  Style bg;
  bg.with_bg(Color::indexed(17));
  b.set_style(Rect{0, 0, 4, 2}, bg);  // overlaps only (2,1)..(3,1)
  EXPECT_EQ(b.at(2, 1).bg, Color::indexed(17));
  EXPECT_EQ(b.at(3, 1).bg, Color::indexed(17));
  EXPECT_EQ(b.at(4, 1).bg, Color::reset());
  EXPECT_EQ(b.at(2, 2).bg, Color::reset());
  EXPECT_EQ(b.cell(0, 0), nullptr);
  b.set_string(2, 1, "hi", Style{});
  b.set_picture(Rect{4, 2, 2, 1}, std::string(40, 'p'));  // a symbol too long to lie in the cell
  b.at(3, 2).always = true;
  b.reset();
  for (uint16_t y = 1; y < 3; ++y)
    for (uint16_t x = 2; x < 6; ++x) EXPECT_EQ(b.at(x, y), Cell{}) << x << "," << y;
}

}  // namespace
}  // namespace quendral::term
