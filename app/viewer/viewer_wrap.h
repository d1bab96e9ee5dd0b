#pragma once
// Wrapped lines in the viewer: a line's cells cut into rows of the text
// width, and the moves that go by those rows, so that a line longer than
// the screen can be read to its end and End shows the last rows of the file.
// The width is the one of the last drawing; before it, moves go by lines.

#include <cstddef>
#include <vector>

#include "app/ui/text_cells.h"

namespace quendral {

struct Viewer;

// Where each row of a wrapped line starts among its cells: rows take cells
// while they fit `width`, at least one cell a row; an empty line is one row.
std::vector<std::size_t> wrapped_row_starts(const std::vector<TextCell>& cells, std::size_t width);

// The rows of the top line that the screen skips: `top_row` while it was
// set for the line now at the top and lines are wrapped, else 0.
std::size_t viewer_top_row(const Viewer& viewer);

// Moves the view by `delta` rows of wrapped lines, not past the last row
// of the last line known. Without a width yet, by lines.
void scroll_wrapped(Viewer& viewer, std::ptrdiff_t delta);

// With lines wrapped, sets the top so that the last rows of the lines
// known fill the screen.
void wrapped_go_to_end(Viewer& viewer);

}  // namespace quendral
