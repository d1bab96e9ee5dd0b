#pragma once
// The frame the full-screen text views (viewer, editor) stand in: the whole
// area cleared, double lines in the border role on the panel's background,
// the title centred on the top border, and the text bands inside.

#include <cstddef>
#include <string_view>

#include "app/term/buffer.h"
#include "app/term/rect.h"

namespace quendral {

struct Theme;

struct ViewBands {
  term::Rect text;    // at least one row
  term::Rect status;  // one row
  term::Rect hints;   // one row, or two when the hints are wider than the frame
};

// Draws the frame with `title` and splits its inside for `hints`.
ViewBands draw_view_frame(term::Buffer& buffer, term::Rect area, const Theme& theme, std::string_view title,
                          std::string_view hints);

// The status row in the status role, padded or cut to its width, and the
// key hints wrapped at word boundaries in the hidden role's foreground.
void draw_view_footer(term::Buffer& buffer, const ViewBands& bands, const Theme& theme, std::string_view status,
                      std::string_view hints);

}  // namespace quendral
