#pragma once
// Drawing what stands in the Modal slot in front of the panels, the command
// row and the key bar. The renderer is chosen by the slot's kind alone.

#include "app/term/screen.h"

namespace quendral {

struct App;

// Draws the slot's content over the whole frame; draws nothing while the
// slot is empty.
void draw_modal(term::Frame& frame, App& app);

}  // namespace quendral
