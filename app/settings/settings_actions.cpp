#include "app/settings/settings_actions.h"


#include <system_error>

#include "app/commands/screen_actions.h"
#include "app/settings/preview_with.h"
#include "app/settings/settings_helper_view.h"
#include "app/settings/settings_landing.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/notice_search_status.h"
#include "app/shell/screens.h"
#include "core/helper/autostart_entry.h"
#include "core/i18n/render.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/model_advice.h"
#include "core/notices/news.h"
#include "core/notices/notices.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"

namespace quendral {
namespace {

// The notices that apply now: from the configuration, the helper's status
// as last received and state.json. The look for model servers is read as
// it stands; opening the screen starts no look.
std::vector<Notice> settings_notices(const App& app, const AppState& state) {
  NoticeProbes probes = current_notice_probes();
  probes.ollama_speed_advice = [](const SearchConfig&) -> std::optional<NoticeProbes::OllamaAdvice> {
    const auto look = kept_model_server_look();
    if (!look) return std::nullopt;
    auto advice = ollama_speed_advice(look->machine, look->servers.size());
    if (!advice) return std::nullopt;
    return NoticeProbes::OllamaAdvice{advice->text, advice->rest, advice->command};
  };
  probes.model_speed_advice = [](const SearchConfig& search) -> std::optional<std::vector<NoticeProbes::SpeedAdvice>> {
    if (!kept_model_server_look()) return std::nullopt;
    std::vector<NoticeProbes::SpeedAdvice> out;
    for (const SpeedAdvice& advice : settings_speed_advice(search))
      if (!advice.second_flag) out.push_back({advice.about_ask, advice.text});
    return out;
  };
  return collect_notices(app.looks().config, notice_search_status(kept_helper_status(app)), state, probes);
}

}  // namespace

void open_settings_screen(App& app, std::string_view target) {
  SettingsScreen screen;
  screen.config_path = config_file_path();
  const AppState state = read_app_state();
  screen.history_servers = state.history_servers;
  for (const Notice& notice : settings_notices(app, state))
    screen.notices.push_back({notice.id, render(notice.text)});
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
  add_action_handler(Action::DiskUse, [](App& app) {
    // The disk use is an area of the Settings screen: a build without the
    // screen has neither.
    for (Action needed : {Action::DiskUse, Action::Settings})
      if (std::optional<ActionMissing> why = app.looks().actions.missing(needed)) {
        answer_unavailable(app, Action::DiskUse, *why);
        return;
      }
    open_settings_screen(app, "disk");
  });
  add_preview_with_action();
}

}  // namespace quendral
