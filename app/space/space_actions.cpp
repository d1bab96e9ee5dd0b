#include "app/space/space_actions.h"

#include <string>

#include "app/commands/screen_actions.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/space/space_job.h"
#include "app/space/space_view.h"
#include "core/config/key_display.h"
#include "core/history/history_paths.h"
#include "core/i18n/tr.h"
#include "core/places/archive_place.h"
#include "core/places/place_refusals.h"
#include "core/vcs/git_place.h"

namespace quendral {
namespace {

// Space measures folders on a disk: not the inside of an archive, a
// history, a repository's virtual folders, a snapshot or a package place.
bool is_space_place(const std::filesystem::path& folder) {
  return !archive_place_of(folder) && !history::parse_history_location(folder) && !vcs::is_in_git_place(folder) &&
         !place_refusal_key(folder);
}

}  // namespace

void start_space_view(App& app) {
  const Panel& panel = app.panels().active_panel();
  if (!is_space_place(panel.path)) {
    app.input().status_line = tr("space.not_here");
    return;
  }
  std::string folder = panel.path.string();
  if (const PanelEntry* entry = panel.current(); entry && panel.marks.empty() && entry->is_dir && !entry->is_parent_row())
    folder = entry->path();

  modal::SpaceView view;
  view.folder = std::move(folder);
  const auto& keys = app.looks().config.keys;
  view.key_view = display_key_of_action(keys, Action::View).value_or("");
  view.key_edit = display_key_of_action(keys, Action::Edit).value_or("");
  view.key_delete = display_key_of_action(keys, Action::Delete).value_or("");
  view.key_refresh = display_key_of_action(keys, Action::Refresh).value_or("");
  app.screens().modal.emplace(std::move(view));
  // The job ends with the view: it starts once the view stands in the slot.
  start_space_measurement(app, *app.screens().modal->as<modal::SpaceView>());
}

void add_space_actions() { add_action_handler(Action::SpaceView, start_space_view); }

}  // namespace quendral
