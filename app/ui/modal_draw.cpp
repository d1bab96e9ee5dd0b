/*
 * Hands the drawing to the screen in the Modal slot and puts the terminal cursor where that screen
 * asks; with no position returned, it sets none.
 */
#include "app/ui/modal_draw.h"

#include "app/shell/app.h"
#include "app/shell/screens.h"

namespace quendral {

std::optional<term::Position> draw_dialog(term::Buffer& buffer, term::Rect screen, const App& app,
                                          const Modal& modal) {
  return modal->draw(buffer, screen, app);
}

void draw_modal(term::Frame& frame, App& app) {
  const std::optional<Modal>& slot = app.screens().modal;
  if (!slot) return;
  if (auto cursor = draw_dialog(frame.buffer(), frame.area(), app, *slot)) frame.set_cursor(*cursor);
}

}  // namespace quendral
