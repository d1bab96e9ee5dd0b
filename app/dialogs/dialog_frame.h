#pragma once
// What the dialogs centred over the panels share: their rectangle, the
// key-hint row, the one-row input field, a row of text, and the body with
// its key hints below.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/term/buffer.h"
#include "app/term/paragraph.h"
#include "app/term/rect.h"
#include "app/term/text.h"
#include "core/config/theme.h"

namespace quendral {

// A count as a screen coordinate, at most 65,535.
inline std::uint16_t clamp16(std::size_t v) { return v < 0xffff ? static_cast<std::uint16_t>(v) : 0xffff; }

// "Enter {verb} · Esc Cancel".
std::string dialog_key_hints(std::string_view verb);

// `width` × `height` cut to the area and centred in it (halves rounded down).
term::Rect centered_rect(term::Rect area, std::uint16_t width, std::uint16_t height);

// A rectangle for a dialog whose body is `body`: at most `max_width` wide,
// as high as the body wrapped at the width less 2, plus 4; centred.
term::Rect dialog_rect_for_text(term::Rect area, std::uint16_t max_width, const term::Paragraph& body);

// The one-row input field: the end of `text` (cut at its start with "…" to
// the field's width less one), padded, in the `dialog_input` colours.
// Returns where the terminal cursor goes: right after the shown text.
term::Position draw_input_field(term::Buffer& buffer, const Theme& theme, term::Rect field, std::string_view text);

// One row of text, aligned in the row.
void draw_text_row(term::Buffer& buffer, term::Rect row, std::string_view text, term::Alignment alignment,
                   term::Style style = {});

// A dialog that takes the whole of `screen` less a column at each side (the
// attributes, sync and replace plans): its frame and title are drawn and the
// inside returned, empty when the screen is narrower than 2 columns.
term::Rect draw_wide_dialog_frame(term::Buffer& buffer, term::Rect screen, const Theme& theme, std::string_view title);

// A framed dialog over `area`: the body, one empty row and the key-hint row.
void draw_body_and_hints(term::Buffer& buffer, const Theme& theme, term::Rect area, std::string_view title,
                         const term::Paragraph& body, const std::string& hints);

}  // namespace quendral
