#pragma once
// The whole screen, drawn anew on every turn of the run loop: the two file
// panels side by side, the command row and the key bar below them, and
// whatever stands in the Modal slot in front of them.

#include "app/term/screen.h"

namespace quendral {

struct App;

// Draws one frame. Writes back into the App only the two panel areas and,
// through the panels and views, their scroll positions. Last of all every
// cell loses its control characters, so no text reaches the terminal as a
// control sequence.
void draw_screen(term::Frame& frame, App& app);

}  // namespace quendral
