#include "app/commands/command_folder.h"

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {

bool command_may_run_in(App& app, const std::filesystem::path& folder) {
  // No folder at all is the program's own, where the shell starts as it is.
  if (folder.empty() || is_on_disk(folder)) return true;
  app.input().status_line = tr("status.command_off_disk", {{"dir", to_valid_utf8(folder.native())}});
  return false;
}

}  // namespace quendral
