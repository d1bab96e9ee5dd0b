#include "app/shell/archive_password_prompt.h"

#include <string>

#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "core/i18n/tr.h"

namespace quendral {

void ask_archive_password(App& app, unsigned side, const std::filesystem::path& path, bool again) {
  // A dialog opened while the listing ran stays in front; the key that
  // answers a dialog has taken it out of the slot already.
  auto& modal = app.screens().modal;
  if (modal) return;
  modal = Modal(modal::Prompt{tr("archive.locked_title"), tr(again ? "archive.locked_again" : "archive.locked_label"),
                              std::string{}, modal::purpose::ArchivePassword{path, side}});
}

}  // namespace quendral
