#pragma once
// Keeping control characters away from the terminal: texts that are measured
// and cut for the screen show them as "?", and the finished frame loses every
// control character before it is written.

#include <string>
#include <string_view>

#include "app/term/buffer.h"

namespace quendral {

// True when the text holds a character below U+0020 or in U+007F..U+009F.
bool has_screen_control(std::string_view text);

// The text with every character below U+0020 and in U+007F..U+009F (tab, line
// feed and carriage return included) replaced by "?". Other bytes, broken
// UTF-8 included, are kept as they are.
std::string sanitize_for_screen(std::string_view text);

// The last step of every frame. Removes the control characters, and the
// bidirectional embeddings, overrides and isolates (core/base/
// bidi_controls.h), from the symbol of every cell (a cell left empty shows a
// blank) and turns bytes that are not UTF-8 into U+FFFD, so that no byte of
// a file name or of a file's contents can reach the terminal as a control
// sequence (a lone 0x9b is a CSI to a terminal that reads 8-bit controls),
// nor turn the names after it around. The top-left cells of terminal
// pictures keep their escape sequences. Cells that need no change are left
// untouched.
void make_frame_safe(term::Buffer& buffer);

}  // namespace quendral
