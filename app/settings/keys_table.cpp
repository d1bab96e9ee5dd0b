// The Keys area's first row: config.toml opened at its [keys] table.

#include "app/commands/external_editor.h"
#include "app/settings/row_actions.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/config/starter_blocks.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

RowActionOutcome open_keys_table(App& app, SettingsScreen& screen) {
  if (!screen.config_path) {
    screen.message = tr("err.no_config_folder");
    screen.message_is_error = true;
    return RowActionOutcome::Stays;
  }
  Result<StarterBlockPlace> place = add_keys_block();
  if (!place) {
    screen.message = render(place.error());
    screen.message_is_error = true;
    return RowActionOutcome::Stays;
  }
  // The editor named by the user runs in the terminal; without one the
  // built-in editor opens in the slot and the screen waits behind it.
  std::optional<std::string> before = app.input().status_line;
  launch_external_editor(app, place->path, place->line);
  if (app.input().status_line != before && app.input().status_line) {
    screen.message = *app.input().status_line;
    screen.message_is_error = true;
  }
  return RowActionOutcome::Behind;
}

}  // namespace quendral
