#include "app/settings/row_actions.h"

#include "app/commands/clipboard.h"

#include <utility>

#include "app/settings/disk_use_clearing.h"
#include "app/settings/engine_actions.h"
#include "app/settings/model_deletion.h"
#include "app/settings/preview_tool_actions.h"
#include "app/settings/setting_row_action.h"
#include "app/settings/setting_save.h"
#include "app/settings/settings_jobs.h"
#include "app/settings/settings_landing.h"
#include "app/shell/app.h"
#include "app/shell/helper_restart.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/looks.h"
#include "app/shell/search_setup.h"
#include "app/shell/session.h"
#include "app/shell/worker_job.h"
#include "core/helper/autostart_entry.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/notices/notices.h"
#include "core/platform/dates_labels.h"
#include "core/platform/host_helpers.h"
#include "core/platform/state_file.h"
#include "core/tools/preview_tools.h"

namespace quendral {

Hook<void(App&)> first_run_guide_hook("settings.first_run_guide");

namespace {

void row_error(SettingsScreen& screen, std::string text) {
  screen.message = std::move(text);
  screen.message_is_error = true;
}

// The search set-up runs in the terminal and the screen stays; a build
// without it says so on the screen.
void run_search_setup(App& app, SettingsScreen& screen) {
  std::optional<std::string> before = app.input().status_line;
  if (!request_search_setup(app) && app.input().status_line) {
    row_error(screen, *app.input().status_line);
    app.input().status_line = std::move(before);
  }
}

// Saves the changes that put Find at `level`, or runs the set-up when a
// model has to be chosen or downloaded first. The built-in meaning model is
// downloaded by the set-up, which this build does not carry yet.
void set_find_level(App& app, SettingsScreen& screen, FindLevel level) {
  if (std::optional<SettingChanges> changes = model_roles(level, app.looks().config.search, false))
    save_setting_changes(app, screen, std::move(*changes));
  else
    run_search_setup(app, screen);
}

// A request to the search helper, which may wait for its answer: on a
// thread of its own, never on the run loop.
template <class Request>
void tell_helper(App& app, Request request) {
  helper::SharedHelperClient client = app.session().helper;
  if (!client) return;
  start_worker(app.jobs(), std::make_unique<WorkerJob>(std::string()),
               [client = std::move(client), request = std::move(request)] { request(*client); });
}

void status_line_action(App& app, SettingsScreen& screen, const StatusLine& status) {
  if (status.advice && !status.advice->changes.empty()) {
    save_setting_changes(app, screen, status.advice->changes);
    return;
  }
  if (!status.step) return;
  switch (*status.step) {
    case SettingsStep::turn_on: set_find_level(app, screen, FindLevel::text); return;
    case SettingsStep::start: restart_helper_in_background(app); return;
    case SettingsStep::read_now: tell_helper(app, [](helper::HelperClient& c) { helper::send_index_now(c); }); return;
    case SettingsStep::set_up: run_search_setup(app, screen); return;
    case SettingsStep::try_it: start_step_job(screen, app); return;
    case SettingsStep::bench:
      if (screen.check_job) return;
      start_check_job(screen, app);
      screen.message = tr("common.loading");
      screen.message_is_error = false;
      return;
    case SettingsStep::pause:
      tell_helper(app, [](helper::HelperClient& c) { helper::pause_transcriptions(c, true, false); });
      return;
    case SettingsStep::resume:
      tell_helper(app, [](helper::HelperClient& c) { helper::pause_transcriptions(c, false, false); });
      return;
    case SettingsStep::stop_transcribing:
      tell_helper(app, [](helper::HelperClient& c) { helper::pause_transcriptions(c, false, true); });
      return;
  }
}

// Starting the search helper with the session: the autostart entry goes,
// or is written for this program; the helper then starts again.
void flip_background(App& app, SettingsScreen& screen) {
  Result<void> done;
  if (screen.autostart_present) {
    done = helper::remove_autostart_entry();
  } else if (Result<std::filesystem::path> self = appimage_path(); !self) {
    done = self.error();
  } else {
    done = helper::set_index_service(*self);
  }
  if (!done) {
    row_error(screen, render(done.error()));
    return;
  }
  screen.autostart_present = !screen.autostart_present;
  restart_helper_in_background(app);
}

void dismiss_notice_row(App& app, SettingsScreen& screen, const std::string& id) {
  AppState state = read_app_state();
  dismiss_notice(state, id);
  (void)write_app_state(state);  // a dismissal that cannot be kept is dropped quietly
  std::erase_if(screen.notices, [&](const NoticeItem& notice) { return notice.id == id; });
  go_to_area(screen, app, "overview");
}

}  // namespace

RowActionOutcome settings_actions(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows,
                                  const SettingValue& value) {
  if (screen.cursor >= rows.size()) return RowActionOutcome::Stays;
  const SettingsRow& row = rows[screen.cursor];
  switch (row.kind) {
    case RowKind::Heading:
    case RowKind::Line:
    case RowKind::NewsEntry:
    case RowKind::HistoryServer: break;
    case RowKind::StatusLine:
      if (row.status) status_line_action(app, screen, *row.status);
      break;
    case RowKind::LevelChoice: set_find_level(app, screen, static_cast<FindLevel>(row.number)); break;
    case RowKind::SetUpButton: run_search_setup(app, screen); break;
    case RowKind::Setting:
      if (row.setting) setting_row_action(app, screen, *row.setting, value);
      break;
    case RowKind::Background: flip_background(app, screen); break;
    case RowKind::Summary: go_to_area(screen, app, settings_area_name(row.area)); break;
    case RowKind::Notice: dismiss_notice_row(app, screen, row.id); break;
    case RowKind::GuideAgain:
      if (auto open = first_run_guide_hook.get()) {
        open(app);
        return RowActionOutcome::Closes;
      }
      break;
    case RowKind::KeysConfig: return open_keys_table(app, screen);
    case RowKind::SearchTool:
      // A missing reader's install line is copied; Quendral never runs it.
      if (!row.flag && row.number == 1) {
        copy_to_clipboard(row.value);
        screen.message = tr("guide.copied", {{"command", row.value}});
        screen.message_is_error = false;
      }
      break;
    case RowKind::Advice:
      if (row.advice && !row.advice->changes.empty())
        save_setting_changes(app, screen, row.advice->changes);
      else
        run_search_setup(app, screen);
      break;
    // A model's folder opens in the active panel, and Settings closes.
    case RowKind::Model:
      change_panel_folder(app, app.panels().active, row.hint);
      return RowActionOutcome::Closes;
    case RowKind::DeleteUnused: delete_model(app, screen, row.id); break;
    // An entry's place opens in the active panel, and Settings closes.
    case RowKind::DiskEntry:
      if (row.disk && show_disk_entry(app, *row.disk)) return RowActionOutcome::Closes;
      break;
    // Clearing asks first (settings_row_keys.h answers the question).
    case RowKind::ClearAll:
      if (row.size != 0) screen.edit = edit::ConfirmClear{std::string(kClearAllMarker)};
      break;
    case RowKind::DiskOption:
      if (row.number == 0)
        screen.disk_also_models = !screen.disk_also_models;
      else
        screen.disk_also_outside = !screen.disk_also_outside;
      break;
    case RowKind::PreviewTool: step_preview_tool(app, screen, row); break;
    case RowKind::Engine:
    case RowKind::EngineTest:
    case RowKind::EngineOption:
    case RowKind::EngineReset: activate_engine_row(app, screen, rows); break;
  }
  return RowActionOutcome::Stays;
}

bool delete_on_row(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows) {
  if (screen.cursor >= rows.size()) return false;
  const SettingsRow& row = rows[screen.cursor];
  switch (row.kind) {
    case RowKind::PreviewTool:
      if (row.tool) remove_tool_images(app, screen, row.tool->images);
      return true;
    case RowKind::EngineOption: save_engine_option(app, screen, row.id, std::nullopt); return true;
    case RowKind::Model: delete_model(app, screen, row.id); return true;
    default: return false;
  }
}

}  // namespace quendral
