#include "app/shell/search_setup.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "core/i18n/tr.h"

namespace quendral {

bool request_search_setup(App& app) {
  if (!app.looks().actions.available(Feature::SearchSetup)) {
    app.input().status_line = tr("tui.not_yet", {{"action", tr("feature.search_setup.title")}});
    return false;
  }
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = "quendral";
  std::string quoted = "'";
  for (char c : self.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  ShellRequest request;
  request.command = quoted + " --setup-search";
  request.folder = app.panels().active_panel().path;
  request.user_shell = false;
  request.wait_for_enter = false;
  app.input().terminal_request = std::move(request);
  return true;
}

}  // namespace quendral
