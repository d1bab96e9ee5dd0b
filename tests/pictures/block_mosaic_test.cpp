// Glyph levels by setting and terminal, the cells of block mosaics (the
// ranking of a cell's two values, the characters of every level) and the
// edge pixels that outline a piece.

#include "core/pictures/block_mosaic.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quendral {
namespace {

TEST(GlyphLevels, SettingFirstThenTerminal) {
  struct Case {
    const char* setting;
    const char* term;
    const char* program;
    GlyphLevel level;
  };
  const Case cases[] = {
      {"auto", "xterm-kitty", "", GlyphLevel::Octants},
      {"", "xterm-256color", "WezTerm", GlyphLevel::Sextants},
      {"", "vt100", "", GlyphLevel::Halves},
      {"", "linux", "", GlyphLevel::Halves},
      {"", "alacritty", "", GlyphLevel::Sextants},
      {"", "foot-extra", "", GlyphLevel::Octants},
      {"", "xterm-256color", "Konsole", GlyphLevel::Sextants},
      {"", "xterm-256color", "ghostty", GlyphLevel::Octants},
      {"", "", "", GlyphLevel::Quadrants},
      {"pictures", "tmux-256color", "", GlyphLevel::Quadrants},
      {"Octants", "vt220", "", GlyphLevel::Halves},  // not one of the five: the terminal decides
      {"sextants", "xterm-kitty", "", GlyphLevel::Sextants},
      {"figurines", "xterm-kitty", "", GlyphLevel::Figurines},
      {"halves", "", "", GlyphLevel::Halves},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_glyph_level(c.setting, c.term, c.program), c.level) << c.setting << " " << c.term << " " << c.program;
}

TEST(BlockMosaic, CharactersOfEveryLevel) {
  EXPECT_EQ(mosaic_character(GlyphLevel::Octants, 4), char32_t{0x1CD00});
  EXPECT_EQ(mosaic_character(GlyphLevel::Octants, 6), char32_t{0x1CD01});  // 5 has a block of its own
  EXPECT_EQ(mosaic_character(GlyphLevel::Octants, 5), char32_t{0x2598});
  EXPECT_EQ(mosaic_character(GlyphLevel::Octants, 254), char32_t{0x1CDE5});
  EXPECT_EQ(mosaic_character(GlyphLevel::Octants, 255), U'█');
  EXPECT_EQ(mosaic_character(GlyphLevel::Sextants, 1), char32_t{0x1FB00});
  EXPECT_EQ(mosaic_character(GlyphLevel::Sextants, 21), U'▌');
  EXPECT_EQ(mosaic_character(GlyphLevel::Sextants, 22), char32_t{0x1FB14});
  EXPECT_EQ(mosaic_character(GlyphLevel::Sextants, 62), char32_t{0x1FB3B});
  EXPECT_EQ(mosaic_character(GlyphLevel::Quadrants, 6), U'▞');
  EXPECT_EQ(mosaic_character(GlyphLevel::Halves, 2), U'▄');
}

TEST(BlockMosaic, CellRankingKeepsNothingAsBackground) {
  // Quadrants: light over dark in the top row, dark over light below.
  const std::vector<std::uint8_t> tie{1, 2, 2, 1};
  EXPECT_EQ(mosaic_cells(tie, GlyphLevel::Quadrants, 1, 1)[0], (MosaicCell{U'▚', 1, 2}));
  const std::vector<std::uint8_t> empty{0, 0, 0, 0};
  EXPECT_EQ(mosaic_cells(empty, GlyphLevel::Quadrants, 1, 1)[0], (MosaicCell{U' ', 0, 0}));
  // Three values: nothing is among the two, so it is the background; the
  // third value counts as foreground.
  const std::vector<std::uint8_t> three{0, 1, 1, 2};
  EXPECT_EQ(mosaic_cells(three, GlyphLevel::Quadrants, 1, 1)[0], (MosaicCell{U'▟', 1, 0}));
  const std::vector<std::uint8_t> full{2, 2, 2, 2};
  EXPECT_EQ(mosaic_cells(full, GlyphLevel::Quadrants, 1, 1)[0], (MosaicCell{U' ', 2, 2}));
}

TEST(BlockMosaic, DiscsAndTiles) {
  // A dark disc over 4 × 2 cells: the middle cells are full dark ink, the
  // corners keep what lies under them.
  const auto disc = render_picture_to_cells(MosaicShape::Disc, 1, GlyphLevel::Quadrants, 4, 2);
  ASSERT_EQ(disc.size(), 8u);
  for (const MosaicCell& c : disc) EXPECT_NE(c.fg, 1) << "a dark disc has no light ink";
  EXPECT_EQ(disc[5], (MosaicCell{U' ', 2, 2}));
  EXPECT_EQ(disc[0].bg, 0);
  const auto light = render_picture_to_cells(MosaicShape::Disc, 0, GlyphLevel::Sextants, 4, 2);
  EXPECT_TRUE(std::all_of(light.begin(), light.end(), [](const MosaicCell& c) { return c.fg != 2; }));
  // A tile is the same tile upside down when bit 0 is clear.
  const auto up = render_picture_to_cells(MosaicShape::Tile, 1, GlyphLevel::Halves, 6, 3);
  const auto down = render_picture_to_cells(MosaicShape::Tile, 0, GlyphLevel::Halves, 6, 3);
  ASSERT_EQ(up.size(), 18u);
  EXPECT_NE(up, down);
  EXPECT_EQ(up[2].ch, U'▄');  // the point stands in the top row, lower half
  EXPECT_EQ(down[14].ch, U'▀');
  EXPECT_TRUE(render_picture_to_cells(MosaicShape::Disc, 0, GlyphLevel::Quadrants, 3, 0).empty());
  EXPECT_TRUE(render_picture_to_cells(MosaicShape::Disc, 0, GlyphLevel::Pictures, 3, 2).empty());
}

TEST(BlockMosaic, EdgePixelsAndOutline) {
  // A 4 × 4 block inside a 6 × 6 raster: its twelve rim pixels, not its
  // middle four; a set pixel on the border is an edge too.
  std::vector<std::uint8_t> raster(36, 0);
  for (std::size_t y = 1; y < 5; ++y)
    for (std::size_t x = 1; x < 5; ++x) raster[y * 6 + x] = 2;
  raster[0] = 1;
  const auto edges = mosaic_edge_pixels(raster, 6, 6);
  EXPECT_EQ(edges.size(), 13u);
  EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));
  EXPECT_EQ(edges.front(), 0u);
  EXPECT_EQ(std::count(edges.begin(), edges.end(), 14u), 0);
  EXPECT_EQ(std::count(edges.begin(), edges.end(), 7u), 1);

  // A dark piece (coverage full, darkness full) on a dark square is drawn
  // with a light outline; on a light square with a dark one.
  const std::vector<std::uint8_t> black(kAtlasSide * kAtlasSide, 0xff);
  const auto on_dark = atlas_picture_cells(black, true, GlyphLevel::Halves, 4, 2);
  const auto on_light = atlas_picture_cells(black, false, GlyphLevel::Halves, 4, 2);
  EXPECT_TRUE(std::any_of(on_dark.begin(), on_dark.end(), [](const MosaicCell& c) { return c.fg == 1 || c.bg == 1; }));
  EXPECT_TRUE(std::none_of(on_light.begin(), on_light.end(), [](const MosaicCell& c) { return c.fg == 1 || c.bg == 1; }));
}

}  // namespace
}  // namespace quendral
