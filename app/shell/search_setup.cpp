#include "app/shell/search_setup.h"

#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "core/config/own_command_line.h"
#include "core/i18n/tr.h"

namespace quendral {

bool request_search_setup(App& app) {
  if (!app.looks().actions.available(Feature::SearchSetup)) {
    app.input().status_line = tr("tui.not_yet", {{"action", tr("feature.search_setup.title")}});
    return false;
  }
  ShellRequest request;
  const std::string arguments[] = {"--setup-search"};
  request.command = own_command_line(arguments);
  request.folder = app.panels().active_panel().path;
  request.user_shell = false;
  // The set-up ends with a summary of what it set: it stays on the screen
  // until Enter.
  request.wait_for_enter = true;
  app.input().terminal_request = std::move(request);
  return true;
}

}  // namespace quendral
