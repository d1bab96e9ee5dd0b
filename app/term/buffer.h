#pragma once
// The cell buffer the screen is drawn into: one cell per terminal column and
// row, each with a symbol (one grapheme cluster), colours and attributes.
//
// A wide cluster takes as many cells as its width (the sum of its
// characters' widths): the first holds it, each of the others is a
// continuation with an empty symbol. A terminal picture is one cell holding
// the picture's whole escape sequence with a fixed width; the other cells the
// picture covers carry the skip flag and are never written out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/term/cell_text.h"
#include "app/term/rect.h"
#include "app/term/style.h"
#include "app/term/text.h"

namespace quendral::term {

struct Cell {
  CellText symbol = " ";  // empty: the right half of a wide cluster
  Color fg;
  Color bg;
  Modifier modifiers = Modifier::None;
  uint16_t fixed_width = 0;   // > 0: the top-left cell of a picture, written as is
  bool skip = false;          // covered by a picture: left as the terminal shows it
  bool always = false;        // written even when the previous frame had it the same

  void reset() {
    // Most cells of a frame were blank in the last one too.
    if (symbol.size() != 1 || *symbol.data() != ' ') symbol.assign(" ");
    fg = Color{};
    bg = Color{};
    modifiers = Modifier::None;
    skip = false;
    fixed_width = 0;
    always = false;
  }
  void set_style(const Style& s) {
    if (s.fg) fg = *s.fg;
    if (s.bg) bg = *s.bg;
    modifiers = (modifiers & ~s.remove) | s.add;
  }
  Style style() const { return Style{fg, bg, modifiers, Modifier::None}; }
  bool is_continuation() const { return symbol.empty() && fixed_width == 0; }

  friend bool operator==(const Cell&, const Cell&) = default;
};
// Two of these per column and row of the window: the fields lie without gaps.
static_assert(sizeof(Cell) == sizeof(CellText) + 2 * sizeof(Color) + 6);

// Removes the control characters from the cell's symbol, a symbol left
// empty becoming a blank; a picture cell keeps its own.
void strip_control_characters(Cell& cell);

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(Rect area);  // filled with blank cells

  const Rect& area() const { return area_; }
  // Nullptr outside the buffer.
  [[gnu::always_inline]] Cell* cell(uint16_t x, uint16_t y) {
    return area_.contains(Position{x, y}) ? &cells_[index(x, y)] : nullptr;
  }
  [[gnu::always_inline]] const Cell* cell(uint16_t x, uint16_t y) const {
    return area_.contains(Position{x, y}) ? &cells_[index(x, y)] : nullptr;
  }
  [[gnu::always_inline]] Cell& at(uint16_t x, uint16_t y) { return *cell(x, y); }
  [[gnu::always_inline]] const Cell& at(uint16_t x, uint16_t y) const { return *cell(x, y); }
  const std::vector<Cell>& cells() const { return cells_; }
  // Every cell, row by row, to change in place.
  std::span<Cell> mutable_cells() { return cells_; }

  // Writes `text` from (x, y) to the right, at most `max_width` columns and
  // never past the buffer's right edge; returns the column after the last
  // cell written. Control characters are left out (they take no column); a
  // wide cluster that does not fit whole is not written; bytes that are not
  // UTF-8 become U+FFFD. The style is laid over each written cell.
  uint16_t set_stringn(uint16_t x, uint16_t y, std::string_view text, size_t max_width, const Style& style);
  uint16_t set_string(uint16_t x, uint16_t y, std::string_view text, const Style& style) {
    return set_stringn(x, y, text, SIZE_MAX, style);
  }
  // Writes the spans of a line (each in the line's style patched with its own).
  uint16_t set_line(uint16_t x, uint16_t y, const Line& line, size_t max_width);

  // Lays `style` over every cell of `area` (clipped to the buffer).
  void set_style(Rect area, const Style& style);
  // Turns every cell of `area` into a blank cell with no style; the cells of
  // a wide cluster left outside either edge become blanks too.
  void reset_area(Rect area);
  void reset() { reset_area(area_); }
  // Changes the covered area; every cell becomes blank.
  void resize(Rect area);

  // Places a picture over `area`: its top-left cell holds `escape` and takes
  // `area.width` columns, every other cell of the area is skipped on output;
  // the cells of wide clusters cut by its edges become blanks.
  void set_picture(Rect area, std::string escape);

  // Removes the control characters from every cell's symbol, a cell left
  // empty becoming a blank; picture cells keep theirs. Cells without control
  // characters stay untouched.
  void strip_control_characters();

  // The symbols of one row joined (for tests and logs).
  std::string row_text(uint16_t y) const;

 private:
  size_t index(uint16_t x, uint16_t y) const {
    return size_t{static_cast<uint16_t>(y - area_.y)} * area_.width + (x - area_.x);
  }
  // Before a write to (x, y) of `width` cells: clears the wide clusters
  // that the write would cut, all of their cells outside it.
  void clear_cut_neighbours(uint16_t x, uint16_t y, int width);

  Rect area_;
  std::vector<Cell> cells_;
};

}  // namespace quendral::term
