/*
 * Lays out a line as cells, walking its pieces cluster by cluster while keeping two positions: the
 * display column, which sets the tab stops, and the byte offset, which is compared with the marks.
 * draw_cells then puts a window of those cells on a row. tabs_as_spaces repeats the column count
 * for plain text, so a change to the width rules has to be made in both.
 */
#include "app/ui/text_cells.h"

#include <algorithm>

#include "app/term/width.h"
#include "app/ui/theme_style.h"

namespace quendral {

// The theme is held by reference and must outlive this object, as of_role looks roles up in it
// later.
TextStyles::TextStyles(const Theme& t) : theme(t), panel(theme_style(t.panel)), marked(theme_style(t.cursor)) {}

term::Style TextStyles::of_role(std::string_view role) const {
  const Style* found = theme_role(theme, role);
  // An unknown role falls back to the panel's style, and a foreground that does not parse keeps
  // the panel's.
  if (!found) return panel;
  term::Style style = panel;
  if (auto fg = parse_hex_color(found->fg)) style.fg = fg;
  if (role == "hidden") style.with(term::Modifier::Italic);
  return style;
}

std::vector<TextCell> text_cells(const StyledLine& line, const TextStyles& styles,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& marks) {
  std::vector<TextCell> cells;
  std::size_t column = 0;
  std::size_t byte = 0;
  // The marks in the order they begin, passed once from left to right: a
  // line of a hundred thousand hits costs what a line of one does.
  std::vector<std::pair<std::size_t, std::size_t>> sorted;
  const auto* by_start = &marks;
  if (!std::is_sorted(marks.begin(), marks.end())) {
    sorted = marks;
    std::sort(sorted.begin(), sorted.end());
    by_start = &sorted;
  }
  std::size_t next_mark = 0;
  std::size_t marked_until = 0;  // the end of the marks begun so far
  for (const StyledSegment& piece : line) {
    const term::Style piece_style = piece.role ? styles.of_role(*piece.role) : styles.panel;
    term::GraphemeIterator walk(piece.text);
    for (term::Grapheme g; walk.next(g);) {
      // The cluster is a view into the piece, so the pointer difference is its offset there; byte
      // adds the pieces before it.
      const std::size_t at = byte + static_cast<std::size_t>(g.text.data() - piece.text.data());
      // The maximum keeps a short mark inside a longer one from ending it early: with [2,5) and
      // [3,4), byte 4 is still marked.
      for (; next_mark < by_start->size() && (*by_start)[next_mark].first <= at; ++next_mark)
        marked_until = std::max(marked_until, (*by_start)[next_mark].second);
      const bool marked = at < marked_until;
      const term::Style style = marked ? styles.marked : piece_style;
      if (g.text == "\t") {
        const std::size_t next = next_tab_stop(column);
        // At column 5 the next stop is 8, so the tab becomes three cells, all with the tab's own
        // byte offset.
        for (; column < next; ++column) cells.push_back({" ", 1, style, at});
        continue;
      }
      std::size_t pos = 0;
      const char32_t first = term::decode_utf8(g.text, pos);
      if (term::is_control(first)) {
        cells.push_back({"·", 1, style, at});
        column += 1;
        continue;
      }
      // The joined mark takes the style of the cell before it and leaves the column alone. With no
      // cell yet, it gets its own below, one column wide.
      if (g.width == 0 && !cells.empty() && cells.back().byte < at) {
        cells.back().symbol += g.text;  // a mark with nothing of its own to stand on
        continue;
      }
      const std::size_t width = static_cast<std::size_t>(std::max(g.width, 1));
      cells.push_back({std::string(g.text), width, style, at});
      column += width;
    }
    byte += piece.text.size();
  }
  return cells;
}

// A tab moves at least one column: from 3 to 4, but from 4 to 8.
std::size_t next_tab_stop(std::size_t column) { return (column / 4 + 1) * 4; }

std::string tabs_as_spaces(std::string_view line) {
  if (line.find('\t') == std::string_view::npos) return std::string(line);
  std::string out;
  std::size_t column = 0;
  bool after_cell = false;
  term::GraphemeIterator walk(line);
  for (term::Grapheme g; walk.next(g);) {
    if (g.text == "\t") {
      out.append(next_tab_stop(column) - column, ' ');
      column = next_tab_stop(column);
      after_cell = true;
      continue;
    }
    out.append(g.text);
    std::size_t pos = 0;
    const bool control = term::is_control(term::decode_utf8(g.text, pos));
    // A mark with nothing of its own joins the cell before it.
    if (!control && g.width == 0 && after_cell) continue;
    column += control ? 1 : static_cast<std::size_t>(std::max(g.width, 1));
    after_cell = true;
  }
  return out;
}

void draw_cells(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, const std::vector<TextCell>& cells,
                std::size_t skip, std::size_t width) {
  std::size_t column = 0;
  std::size_t drawn = 0;
  for (const TextCell& cell : cells) {
    const std::size_t start = column;
    column += cell.width;
    if (start < skip) continue;
    // Stops at the first cell that does not fit, so no narrower one after it is drawn in its
    // place: with 9 of 10 columns drawn, a wide cell ends the row.
    if (drawn + cell.width > width) break;
    buffer.set_stringn(static_cast<std::uint16_t>(x + drawn), y, cell.symbol, cell.width, cell.style);
    drawn += cell.width;
  }
}

}  // namespace quendral
