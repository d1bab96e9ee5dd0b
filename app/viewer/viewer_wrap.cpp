/*
 * Scrolls wrapped text by screen rows instead of lines. No total of rows is kept: each move walks
 * from line to line and decodes those it needs to count their rows at the current width. The
 * position is a line and a row within it, and the row counts only while the top line is still the
 * one it was set for.
 */
#include "app/viewer/viewer_wrap.h"

#include <algorithm>
#include <string>

#include "app/viewer/viewer.h"
#include "core/config/theme.h"

namespace quendral {
namespace {

// The rows line `line` takes at the width of the last drawing.
std::size_t line_rows(const Viewer& viewer, std::size_t line) {
  std::vector<std::string> text = decoded_lines_range(viewer, line, line + 1, kScreenLineBytes);
  // Never 0, as callers subtract 1 from the count.
  if (text.empty()) return 1;
  // Only the widths of the cells count here, not their colours.
  static const Theme theme;
  static const TextStyles styles(theme);
  const StyledLine styled{{std::nullopt, std::move(text.front())}};
  return wrapped_row_starts(text_cells(styled, styles, {}), viewer.wrap_width).size();
}

void set_top(Viewer& viewer, std::size_t line, std::size_t row) {
  viewer.top = line;
  viewer.top_row = row;
  viewer.top_row_line = line;
}

}  // namespace

std::vector<std::size_t> wrapped_row_starts(const std::vector<TextCell>& cells, std::size_t width) {
  std::vector<std::size_t> starts{0};
  std::size_t used = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A row takes its first cell even when that is wider than `width`, so no row is empty. Cell
    // widths 1, 1, 2, 1 at width 3 give starts 0 and 2.
    if (i > starts.back() && used + cells[i].width > width) {
      starts.push_back(i);
      used = 0;
    }
    used += cells[i].width;
  }
  return starts;
}

std::size_t viewer_top_row(const Viewer& viewer) {
  return viewer.wrap && viewer.top_row_line == viewer.top ? viewer.top_row : 0;
}

void scroll_wrapped(Viewer& viewer, std::ptrdiff_t delta) {
  const std::size_t count = viewer_line_count(viewer).first;
  if (count == 0) return set_top(viewer, 0, 0);
  std::size_t line = std::min(viewer.top, count - 1);
  std::size_t row = viewer_top_row(viewer);
  // Without a width, rows can't be counted, so the move goes by whole lines.
  if (viewer.wrap_width == 0) {
    const auto moved = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(line) + delta, 0,
                                                  static_cast<std::ptrdiff_t>(count) - 1);
    return set_top(viewer, static_cast<std::size_t>(moved), 0);
  }
  while (delta > 0) {
    const std::size_t rows = line_rows(viewer, line);
    // A row kept from a narrower width may lie past the line's last row now.
    row = std::min(row, rows - 1);
    const auto left = static_cast<std::ptrdiff_t>(rows - 1 - row);
    if (delta <= left) {
      row += static_cast<std::size_t>(delta);
      break;
    }
    if (line + 1 >= count) {
      row = rows - 1;
      break;
    }
    // The extra one is the step onto the next line: from row 1 of 3, a `delta` of 4 leaves 2 to go
    // from the next line's row 0.
    delta -= left + 1;
    ++line;
    row = 0;
  }
  while (delta < 0) {
    if (static_cast<std::ptrdiff_t>(row) >= -delta) {
      row -= static_cast<std::size_t>(-delta);
      break;
    }
    if (line == 0) {
      row = 0;
      break;
    }
    // Going up enters the line above at its last row: from row 1, a `delta` of -4 leaves -2 there.
    delta += static_cast<std::ptrdiff_t>(row) + 1;
    --line;
    row = line_rows(viewer, line) - 1;
  }
  set_top(viewer, line, row);
}

void wrapped_go_to_end(Viewer& viewer) {
  const std::size_t count = viewer_line_count(viewer).first;
  if (!viewer.wrap || viewer.wrap_width == 0 || count == 0) return;
  std::size_t need = std::max<std::size_t>(viewer.rows, 1);
  for (std::size_t line = count - 1;; --line) {
    const std::size_t rows = line_rows(viewer, line);
    // The line that fills the screen may show only its lower rows: with 10 rows and last lines of
    // 5, 3 and 4 rows, `need` falls to 3 and the top is row 2 of the first.
    if (rows >= need) return set_top(viewer, line, rows - need);
    need -= rows;
    if (line == 0) return set_top(viewer, 0, 0);
  }
}

}  // namespace quendral
