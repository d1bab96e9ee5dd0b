/*
 * Checks the step from theme settings to terminal styles and the dialog frame drawn with them.
 * Colour texts are parsed first, then whole roles become styles, and last themed_block draws into
 * a buffer whose cells are read back for symbols, colours and bold. The frame mixes two roles: its
 * lines take foreground and bold from dialog_border but the background from dialog, which also
 * colours the inside.
 */
#include "app/ui/theme_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quendral {
namespace {

using term::Color;
using term::Modifier;
using term::NamedColor;

// Names match whatever their case and whether a blank, "-" or "_" joins the words, and "bright"
// means the same as "light". Light gray is White and light black is DarkGray, while plain Gray
// answers to "silver". Indexes end at 255. "#+1+2+3" has the right length, but each pair holds a
// sign, which a lenient number parser would accept as a digit's prefix.
TEST(ParseHexColor, ReadsHexNamesAndIndexes) {
  struct Case {
    std::string text;
    std::optional<Color> want;
  } cases[] = {
      {"#1a2b3c", Color::rgb(0x1a, 0x2b, 0x3c)},
      {"#1A2B3C", Color::rgb(0x1a, 0x2b, 0x3c)},
      {"#000000", Color::rgb(0, 0, 0)},
      {"Light-Blue", Color::named(NamedColor::LightBlue)},
      {"bright red", Color::named(NamedColor::LightRed)},
      {"light gray", Color::named(NamedColor::White)},
      {"light_grey", Color::named(NamedColor::White)},
      {"light black", Color::named(NamedColor::DarkGray)},
      {"Bright_Black", Color::named(NamedColor::DarkGray)},
      {"dark grey", Color::named(NamedColor::DarkGray)},
      {"silver", Color::named(NamedColor::Gray)},
      {"bright white", Color::named(NamedColor::White)},
      {"MAGENTA", Color::named(NamedColor::Magenta)},
      {"reset", Color::reset()},
      {"42", Color::indexed(42)},
      {"0", Color::indexed(0)},
      {"255", Color::indexed(255)},
      // no colour
      {"", std::nullopt},
      {"256", std::nullopt},
      {"-1", std::nullopt},
      {" 42", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#12g456", std::nullopt},
      {"#+1+2+3", std::nullopt},
      {"purple", std::nullopt},
      {"light", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.want) << '"' << c.text << '"';
}

TEST(ThemeStyle, TakesColoursAndBoldOfTheRole) {
  Theme theme;
  term::Style header = theme_style(theme.header);  // "#ffff55" on "#0000aa", bold
  EXPECT_EQ(header.fg, Color::rgb(0xff, 0xff, 0x55));
  EXPECT_EQ(header.bg, Color::rgb(0, 0, 0xaa));
  EXPECT_TRUE(has(header.add, Modifier::Bold));

  term::Style hit = theme_style(theme.search_hit);  // no background of its own
  EXPECT_EQ(hit.fg, Color::rgb(0xff, 0xff, 0x55));
  // An unset background is nullopt rather than a colour, so the hit keeps the background of the
  // text it lies on.
  EXPECT_EQ(hit.bg, std::nullopt);

  // A colour that does not parse leaves the cell's colour as it is.
  term::Style odd = theme_style(Style{"not a colour", "blue", false});
  EXPECT_EQ(odd.fg, std::nullopt);
  // One colour that cannot be read does not spoil the other.
  EXPECT_EQ(odd.bg, Color::named(NamedColor::Blue));
  EXPECT_EQ(odd.add, Modifier::None);
  // A role without bold removes nothing either, so bold already in a cell survives it.
  EXPECT_EQ(odd.remove, Modifier::None);
}

TEST(ThemedBlock, DrawsTheDialogFrame) {
  term::Buffer buffer(term::Rect{0, 0, 12, 4});
  // Red text under the dialog shows up below if the frame fails to clear either the symbols or
  // their colours.
  buffer.set_string(0, 1, "xxxxxxxxxxxx", term::Style{}.with_fg(Color::named(NamedColor::Red)));
  Theme theme;
  theme.dialog_border.bold = true;
  term::Rect inner = themed_block(buffer, theme, term::Rect{0, 0, 12, 4}, "Help");

  EXPECT_EQ(inner, (term::Rect{1, 1, 10, 2}));
  // The title with its blanks takes 6 of the 10 columns between the corners, leaving 2 on each
  // side, so "H" stands in column 4.
  EXPECT_EQ(buffer.row_text(0), "╔══ Help ══╗");
  EXPECT_EQ(buffer.row_text(1), "║          ║");  // what was below is cleared
  EXPECT_EQ(buffer.row_text(3), "╚══════════╝");

  const term::Cell& corner = buffer.at(0, 0);
  EXPECT_EQ(corner.fg, Color::rgb(0xff, 0xff, 0xff));  // dialog_border's foreground
  EXPECT_EQ(corner.bg, Color::rgb(0xaa, 0xaa, 0xaa));  // dialog's background
  EXPECT_TRUE(has(corner.modifiers, Modifier::Bold));
  const term::Cell& title = buffer.at(4, 0);
  EXPECT_EQ(title.symbol, "H");
  EXPECT_EQ(title.fg, corner.fg);
  const term::Cell& body = buffer.at(3, 1);
  EXPECT_EQ(body.fg, Color::rgb(0, 0, 0));  // dialog's colours inside
  EXPECT_EQ(body.bg, Color::rgb(0xaa, 0xaa, 0xaa));
  EXPECT_FALSE(has(body.modifiers, Modifier::Bold));
}

TEST(ThemedBlock, BorderBackgroundFallsBackToTheDefault) {
  Theme theme;
  theme.dialog.bg = "";
  theme.dialog.bold = true;
  theme.dialog_border.bg = "red";  // never used
  term::Buffer buffer(term::Rect{0, 0, 6, 3});
  themed_block(buffer, theme, buffer.area(), "");
  // The fallback is the terminal's default, not the border role's own background.
  EXPECT_EQ(buffer.at(0, 0).bg, Color::reset());
  EXPECT_FALSE(has(buffer.at(0, 0).modifiers, Modifier::Bold));  // only the border's own bold counts
  // Cell (1, 1) is inside the frame, where the dialog's own bold applies.
  EXPECT_TRUE(has(buffer.at(1, 1).modifiers, Modifier::Bold));
}

TEST(ThemedBlock, InnerAreaNeverNegative) {
  Theme theme;
  term::Buffer buffer(term::Rect{0, 0, 20, 10});
  struct Case {
    term::Rect area;
    uint16_t width, height;
  } cases[] = {
      {{2, 2, 3, 3}, 1, 1},
      {{2, 2, 1, 5}, 0, 3},
      {{2, 2, 2, 2}, 0, 0},
      {{2, 2, 0, 0}, 0, 0},
  };
  // Each side loses 2, but not below 0: a width of 3 leaves 1, and a width of 1 leaves 0, where
  // 16-bit unsigned arithmetic would wrap to 65535. The title is wider than all of these areas, so
  // drawing must cope with that too.
  for (const auto& c : cases) {
    term::Rect inner = themed_block(buffer, theme, c.area, "Title");
    EXPECT_EQ(inner.width, c.width);
    EXPECT_EQ(inner.height, c.height);
  }
}

}  // namespace
}  // namespace quendral
