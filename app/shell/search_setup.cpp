#include "app/shell/search_setup.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "core/config/own_command_line.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The set-up reads nothing of the folder it starts in, but it must start in
// one: the panel's, or, when that is no folder on the disk (an archive
// opened as a folder, a repository's history), the nearest one above it
// (the folder holding the archive, the repository).
fs::path setup_folder(const fs::path& panel_folder) {
  for (fs::path at = panel_folder; !at.empty(); at = at.parent_path()) {
    std::error_code ec;
    if (is_on_disk(at) && fs::is_directory(at, ec)) return at;
    if (at == at.parent_path()) break;
  }
  return panel_folder;
}

}  // namespace

bool request_search_setup(App& app) {
  if (!app.looks().actions.available(Feature::SearchSetup)) {
    app.input().status_line = tr("tui.not_yet", {{"action", tr("feature.search_setup.title")}});
    return false;
  }
  ShellRequest request;
  const std::string arguments[] = {"--setup-search"};
  request.command = own_command_line(arguments);
  request.folder = setup_folder(app.panels().active_panel().path);
  request.user_shell = false;
  // The set-up ends with a summary of what it set: it stays on the screen
  // until Enter.
  request.wait_for_enter = true;
  app.input().terminal_request = std::move(request);
  return true;
}

}  // namespace quendral
