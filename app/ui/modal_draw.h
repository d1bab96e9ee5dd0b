#pragma once
// Drawing what stands in the Modal slot in front of the panels: the screen
// draws itself.

#include <optional>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/screen.h"

namespace quendral {

struct App;
class Modal;

// Draws the slot's content over the whole frame; draws nothing while the
// slot is empty.
void draw_modal(term::Frame& frame, App& app);

// Draws one screen into `buffer` over `screen`. Returns the terminal cursor
// position when the screen has an input field.
std::optional<term::Position> draw_dialog(term::Buffer& buffer, term::Rect screen, const App& app,
                                          const Modal& modal);

}  // namespace quendral
