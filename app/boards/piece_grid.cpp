/*
 * Composes board squares out of terminal cells. A grid starts as plain fill, a mosaic is laid over
 * it, then a glyph goes on top and picks up the background the mosaic left, so that order matters.
 * Joining then turns a row of finished grids into styled lines.
 */
#include "app/boards/piece_grid.h"

#include "app/boards/board_draw.h"
#include "app/ui/text_fit.h"
#include "core/base/utf8.h"

namespace quendral {

PieceGrid::PieceGrid(std::uint16_t c, std::uint16_t r, term::Style fill)
    : cols(c), rows(r), cells(std::size_t{c} * r, GridCell{" ", fill}) {}

void overlay_cells(PieceGrid& grid, const std::vector<MosaicCell>& mosaic, term::Color under) {
  for (std::size_t i = 0; i < grid.cells.size() && i < mosaic.size(); ++i) {
    const MosaicCell& cell = mosaic[i];
    // Both inks zero means the mosaic draws nothing here, so the fill shows through.
    if (cell.fg == 0 && cell.bg == 0) continue;
    GridCell& out = grid.cells[i];
    out.text.clear();
    append_utf8(out.text, cell.ch);
    out.style = term::Style{};
    out.style.fg = mosaic_ink(cell.fg, under);
    out.style.bg = mosaic_ink(cell.bg, under);
  }
}

void centre_glyph(PieceGrid& grid, const std::string& glyph, term::Style style) {
  if (grid.cols == 0 || grid.rows == 0) return;
  const std::uint16_t width = text_width(glyph) >= 2 && grid.cols >= 2 ? 2 : 1;
  // Six columns and a wide glyph give column 2, leaving two free on each side.
  const std::uint16_t col = static_cast<std::uint16_t>((grid.cols - width) / 2);
  const std::uint16_t row = grid.rows / 2;
  term::Style put = style;
  put.bg = grid.at(col, row).style.bg;
  if (!put.bg) put.bg = style.bg;
  grid.at(col, row) = GridCell{glyph, put};
  // The wide glyph already covers this column; its empty text makes join_grid_row skip the cell,
  // which keeps the row's width right.
  if (width == 2) grid.at(static_cast<std::uint16_t>(col + 1), row) = GridCell{"", put};
}

std::vector<term::Line> join_grid_row(const std::vector<PieceGrid>& blocks) {
  std::uint16_t rows = 0;
  for (const PieceGrid& b : blocks) rows = std::max(rows, b.rows);
  std::vector<term::Line> lines(rows);
  for (std::uint16_t r = 0; r < rows; ++r) {
    auto& spans = lines[r].spans;
    for (const PieceGrid& b : blocks) {
      if (r >= b.rows) continue;
      for (std::uint16_t c = 0; c < b.cols; ++c) {
        const GridCell& cell = b.cells[std::size_t{r} * b.cols + c];
        if (cell.text.empty()) continue;
        if (!spans.empty() && spans.back().style == cell.style) spans.back().content += cell.text;
        else spans.push_back({cell.text, cell.style});
      }
    }
  }
  return lines;
}

}  // namespace quendral
