#include "app/find/find_steps.h"

#include <utility>

#include "app/find/ask_start.h"
#include "app/find/gone_hit.h"
#include "app/shell/search_setup.h"
#include "app/shell/app.h"
#include "app/shell/helper_restart.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "core/base/path_prefix.h"
#include "core/config/config_edit.h"
#include "core/config/config_loader.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

// Never on the run loop: the helper is sent away on a job.
void restart_search_helper(App& app) { restart_helper_in_background(app); }

// "Start it": no helper answered the find and none holds index.lock, so
// there is none to send away. The find asked again reaches for one and
// has it started, also when the program had gone on without a helper.
void start_search_helper(App& app) {
  if (app.session().helper) app.session().helper->reach_helper_again();
}

// "Read this folder too": the folder joins `text_roots` in config.toml, the
// running program takes over the new [search] and the helper starts again
// to read it. False, with the error on the status line, when the file could
// not take it.
bool read_folder_too(App& app, const std::filesystem::path& folder) {
  const std::vector<std::string> roots =
      text_roots_with(app.looks().config.search.text_roots, home_dir(), folder);
  Result<std::string> written = edit_config_file({"search", "text_roots"}, ConfigValue::texts(roots));
  if (!written) {
    app.input().status_line = render(written.error());
    return false;
  }
  app.looks().config.search = parse_config_text(*written).search;
  if (app.session().helper) app.session().helper->search = app.looks().config.search;
  restart_search_helper(app);
  app.input().status_line = tr("find.reading_too", {{"folder", folder.string()}});
  return true;
}

}  // namespace

void forget_ask_conversation(App& app) { end_ask_conversation(app); }

bool go_to_find_result(App& app, const std::filesystem::path& path) {
  if (std::optional<std::string> gone = gone_hit_text(path)) {
    app.input().status_line = std::move(*gone);
    return false;
  }
  forget_ask_conversation(app);
  if (in_history_place(path)) {
    change_panel_folder(app, app.panels().active, path);
    return true;
  }
  show_item_in_panel(app, path);
  return true;
}

std::vector<std::string> text_roots_with(const std::vector<std::string>& configured,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& folder) {
  std::vector<std::string> roots = configured;
  if (roots.empty() && home) roots.push_back(home->string());
  for (const std::string& root : roots)
    if (path_starts_with(folder, root)) return roots;
  roots.push_back(folder.string());
  return roots;
}

bool find_step_available(const helper::Off& off, const ActionAvailability& actions) {
  return off.reason == helper::Off::Reason::no_helper || off.reason == helper::Off::Reason::not_read ||
         off.reason == helper::Off::Reason::no_answer || actions.available(Feature::SearchSetup);
}

bool take_find_step(App& app, const helper::Off& off) {
  switch (off.reason) {
    case helper::Off::Reason::no_helper: start_search_helper(app); return true;
    case helper::Off::Reason::not_read: read_folder_too(app, off.folder); return true;
    case helper::Off::Reason::no_answer: return true;  // the find is asked again
    default:
      forget_ask_conversation(app);
      request_search_setup(app);
      return false;
  }
}

}  // namespace quendral
