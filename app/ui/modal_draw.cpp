#include "app/ui/modal_draw.h"

#include "app/shell/app.h"

namespace quendral {

void draw_modal(term::Frame& /*frame*/, App& app) {
  if (!app.modal) return;
  // The renderers of the dialogs and views are added with them.
}

}  // namespace quendral
