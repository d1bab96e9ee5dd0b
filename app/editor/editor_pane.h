#pragma once
// Drawing the built-in editor over the whole frame: the text with line
// numbers, highlighting and the selection, a status row for positions,
// messages, prompts and questions, the key hints, and the terminal cursor.
// Drawing keeps the cursor in view: it settles the editor's top line,
// horizontal offset and the height of the text area.

#include <optional>

#include "app/term/buffer.h"
#include "app/term/rect.h"

namespace quendral {

struct Theme;
struct Editor;

// Returns where the terminal cursor goes: only while editing, with no
// prompt or question open.
std::optional<term::Position> draw_editor(term::Buffer& buffer, term::Rect area, const Theme& theme, Editor& editor);

}  // namespace quendral
