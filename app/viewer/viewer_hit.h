#pragma once
// Bringing a search hit into view: its line a third of the way down, and
// its columns on the screen. Unwrapped, the view scrolls sideways when the
// hit stands beyond either edge; wrapped, the row of the line that holds
// the hit stands a third of the way down. Widths are those of the last
// drawing.

#include <cstddef>

namespace quendral {

struct Viewer;

// Shows the first match of the search text in line `line`, which the
// search found there.
void show_viewer_hit(Viewer& viewer, std::size_t line);

}  // namespace quendral
