#include "app/ui/modal_draw.h"

#include "app/shell/app.h"
#include "app/ui/dialogs.h"

namespace quendral {

void draw_modal(term::Frame& frame, App& app) {
  if (!app.modal) return;
  if (auto cursor = draw_dialog(frame.buffer(), frame.area(), app, *app.modal)) frame.set_cursor(*cursor);
}

}  // namespace quendral
