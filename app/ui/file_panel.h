#pragma once
// One file panel of the main screen: a double-line frame with the folder as
// its title, a column header, one row per visible entry (mark, name, size,
// date), a separator line and a footer describing the entry under the
// cursor, the marked entries or the listing's error.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/term/buffer.h"
#include "app/term/rect.h"

namespace quendral {

struct App;

// Draws the panel of `side` (0 left, 1 right) into `area`. Writes back into
// that panel its first shown entry and the number of list rows shown (only
// when the area leaves room for the list) and the link target of the entry
// under the cursor, read once per link.
void draw_panel(term::Buffer& buffer, App& app, unsigned side, term::Rect area);

// The text (control characters shown as "?") with spaces on both sides that
// centre it in `width` columns; a text wider than that comes back as it is.
std::string center_in_width(std::string_view text, size_t width);

}  // namespace quendral
