#pragma once
// Block mosaics: a shape or a piece's atlas raster sampled into pixels finer
// than a terminal cell, then each cell given the block character whose
// filled parts match its pixels, with two pixel values as its foreground
// and background. Pixel values: 0 nothing (what lies under shows), 1 light
// ink, 2 dark ink. Nothing is kept between calls.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/pictures/glyph_level.h"

namespace quendral {

struct MosaicCell {
  char32_t ch = U' ';
  std::uint8_t fg = 0;  // the pixel value the character's filled parts draw
  std::uint8_t bg = 0;  // the pixel value of its empty parts
  bool operator==(const MosaicCell&) const = default;
};

enum class MosaicShape : std::uint8_t {
  Disc,  // value: 0 light ink, 1 dark ink
  Tile,  // value bit 0: the tile's point at the top (else at the bottom)
};

// Side of an atlas raster: 64 × 64 bytes, coverage in the high nibble and
// darkness in the low one.
inline constexpr std::size_t kAtlasSide = 64;

// Pixels a cell at a mosaic level: columns, rows.
struct CellPixels {
  unsigned cols = 2;
  unsigned rows = 2;
};
CellPixels cell_pixels(GlyphLevel level);

// The character a cell of `level` shows for `pattern` (bit k: pixel k of
// the cell, row by row, set when it differs from the background).
char32_t mosaic_character(GlyphLevel level, std::uint32_t pattern);

// A shape drawn in `cols` × `rows` cells at a mosaic level (0 to 3).
std::vector<MosaicCell> render_picture_to_cells(MosaicShape shape, std::uint8_t value, GlyphLevel level,
                                                std::uint16_t cols, std::uint16_t rows);

// An atlas raster drawn in `cols` × `rows` cells, outlined: light when the
// square is dark and the piece mostly dark ink, else dark.
std::vector<MosaicCell> atlas_picture_cells(std::span<const std::uint8_t> raster, bool dark_square, GlyphLevel level,
                                            std::uint16_t cols, std::uint16_t rows);

// The cells of a raster of pixel values (`cols` × px_cols wide).
std::vector<MosaicCell> mosaic_cells(const std::vector<std::uint8_t>& pixels, GlyphLevel level, std::uint16_t cols,
                                     std::uint16_t rows);

// Every set pixel with an unset 4-neighbour or on the raster's border, in
// increasing order.
std::vector<std::size_t> mosaic_edge_pixels(const std::vector<std::uint8_t>& raster, std::size_t width,
                                            std::size_t height);

}  // namespace quendral
