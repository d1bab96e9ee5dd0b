#include "app/find/find_dialog.h"

#include "app/shell/app.h"
#include "app/shell/session.h"
#include "app/find/find_pane.h"
#include "core/helper/helper_client.h"

namespace quendral::modal {

std::optional<term::Position> Find::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  // The run loop never waits for the helper: the status is the cached one
  // (the find link's pass keeps it fresh; drawing starts nothing).
  const helper::Status status =
      app.session().helper ? helper::helper_status_at_once(app.session().helper, {}) : helper::Status{};
  return draw_find_dialog(buffer, area, app, dialog, status);
}

}  // namespace quendral::modal
