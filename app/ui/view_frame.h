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
  term::Rect status;  // one row, or two for a status given wider than the frame
  term::Rect hints;   // one row, or as many as the hints take wrapped, up to a most
};

// Draws the frame with `title` and splits its inside for `hints` (on at
// most `hint_rows` rows) and, when it is given, the `status` (a question
// whose answer keys must show).
ViewBands draw_view_frame(term::Buffer& buffer, term::Rect area, const Theme& theme, std::string_view title,
                          std::string_view hints, std::string_view status = {}, std::size_t hint_rows = 2);

// The status rows in the status role, wrapped at word boundaries and padded
// or cut to their width, and the key hints in the hidden role's foreground,
// wrapped between keys (" · ") so that a key and what it does share a row;
// what goes beyond the rows there are is cut with "…" before the last key,
// or the last `kept_keys` keys, kept whole.
void draw_view_footer(term::Buffer& buffer, const ViewBands& bands, const Theme& theme, std::string_view status,
                      std::string_view hints, std::size_t kept_keys = 1);

}  // namespace quendral
