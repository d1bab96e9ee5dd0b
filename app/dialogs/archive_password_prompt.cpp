#include "app/dialogs/archive_password_prompt.h"

#include <string>

#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/open_item.h"
#include "app/shell/screens.h"
#include "core/i18n/tr.h"

namespace quendral {

void ask_archive_password(App& app, unsigned side, const std::filesystem::path& path, bool again) {
  // A dialog opened while the listing ran stays in front; the key that
  // answers a dialog has taken it out of the slot already.
  auto& modal = app.screens().modal;
  if (modal) return;
  modal = Modal(unlock_prompt(tr(again ? "archive.locked_again" : "archive.locked_label"),
                              [path, side](App& app, const std::string& password) {
                                open_locked_archive(app, side, path, password);
                              }));
}

}  // namespace quendral
