#pragma once
// A board point or square as a block of terminal cells: filled with one
// style, a piece's mosaic shape laid over it, a character put in its
// middle, and the blocks of a row joined into lines.

#include <cstdint>
#include <string>
#include <vector>

#include "app/term/text.h"
#include "core/pictures/block_mosaic.h"

namespace quendral {

struct GridCell {
  std::string text;  // empty: the right half of a wide character before it
  term::Style style;
};

struct PieceGrid {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::vector<GridCell> cells;  // row by row

  PieceGrid(std::uint16_t cols, std::uint16_t rows, term::Style fill);
  GridCell& at(std::uint16_t col, std::uint16_t row) { return cells[std::size_t{row} * cols + col]; }
};

// The cells of a mosaic (as many as the grid has) over the grid; a cell that
// draws nothing leaves the grid's cell, the others take the inks on `under`.
void overlay_cells(PieceGrid& grid, const std::vector<MosaicCell>& mosaic, term::Color under);

// `glyph` (one or two columns wide) in the middle of the middle row, on the
// background that lies there, with `style`'s foreground and modifiers.
void centre_glyph(PieceGrid& grid, const std::string& glyph, term::Style style);

// The rows of blocks standing side by side, as lines.
std::vector<term::Line> join_grid_row(const std::vector<PieceGrid>& blocks);

}  // namespace quendral
