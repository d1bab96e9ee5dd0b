#include "app/settings/settings_actions.h"


#include <system_error>

#include "app/commands/screen_actions.h"
#include "app/settings/preview_with.h"
#include "app/settings/settings_landing.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/helper/autostart_entry.h"
#include "core/notices/news.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"

namespace quendral {

void open_settings_screen(App& app, std::string_view target) {
  SettingsScreen screen;
  screen.config_path = config_file_path();
  const AppState state = read_app_state();
  screen.history_servers = state.history_servers;
  std::vector<ChangelogEntry> news =
      news_since(state.seen_version.empty() ? std::nullopt : std::optional<std::string_view>(state.seen_version));
  if (news.empty()) news = changelog_entries();
  for (std::size_t i = 0; i < news.size() && i < 5; ++i)
    screen.news.push_back({news[i].version, flatten_inline_text(news[i].items), news[i].date});
  if (auto entry = helper::autostart_entry_path()) {
    std::error_code ec;
    screen.autostart_present = std::filesystem::is_regular_file(*entry, ec);
  }
  // The screen lands once it stands in the slot: the jobs it starts there
  // belong to the screen the user sees, and end with it.
  app.screens().modal.emplace(std::move(screen));
  go_to_area(*app.screens().modal->as<SettingsScreen>(), app, target);
}

void add_settings_actions() {
  add_action_handler(Action::Settings, [](App& app) {
    // A build that leaves the screen out says so, as every action does.
    if (std::optional<ActionMissing> why = app.looks().actions.missing(Action::Settings)) {
      answer_unavailable(app, Action::Settings, *why);
      return;
    }
    open_settings_screen(app, "");
  });
  add_preview_with_action();
}

}  // namespace quendral
