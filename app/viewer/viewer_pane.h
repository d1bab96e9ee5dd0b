#pragma once
// Drawing the built-in viewer over the whole frame: the lines of the file
// as plain text, highlighted code or hex rows (read while the loader still
// works), with line numbers or wrapping, the hits of the last search, a
// status row and the key hints. Drawing settles the height of the text
// area and the viewer's cache of highlighted lines, and writes them back.

#include "app/term/buffer.h"
#include "app/term/rect.h"

namespace quendral {

struct Theme;
struct Viewer;

void draw_viewer(term::Buffer& buffer, term::Rect area, const Theme& theme, Viewer& viewer);

}  // namespace quendral
