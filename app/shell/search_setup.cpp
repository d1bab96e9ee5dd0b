#include "app/shell/search_setup.h"

#include <filesystem>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "core/config/own_command_line.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {
bool request_search_setup(App& app) {
  if (!app.looks().actions.available(Feature::SearchSetup)) {
    app.input().status_line = tr("tui.not_yet", {{"action", tr("feature.search_setup.title")}});
    return false;
  }
  ShellRequest request;
  const std::string arguments[] = {"--setup-search"};
  request.command = own_command_line(arguments);
  // The set-up reads nothing of the folder it starts in, but it must start
  // in one: the panel's, or the nearest folder on the disk above a place
  // that is none.
  const std::filesystem::path& panel_folder = app.panels().active_panel().path;
  request.folder = nearest_folder_on_disk(panel_folder).value_or(panel_folder);
  request.user_shell = false;
  // The set-up ends with a summary of what it set: it stays on the screen
  // until Enter.
  request.wait_for_enter = true;
  app.input().terminal_request = std::move(request);
  return true;
}

}  // namespace quendral
