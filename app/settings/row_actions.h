#pragma once
// Enter and Space on the rows of the Settings screen that are not chess
// engines: a status line takes its step, a level row sets how far Find
// looks, a summary goes to its area, a notice is dismissed, the keys row
// opens config.toml at its [keys] table, a preview-tool row steps its
// choice, and so on; and the operations the keys call on a row: showing a
// news entry in the viewer and deleting a downloaded model.

#include <string_view>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/base/hook.h"
#include "core/config/setting_value.h"

namespace quendral {

struct App;

// What a key on the row at the cursor asks of the screen's place in the slot.
enum class RowActionOutcome {
  Stays,   // the screen stays in front
  Behind,  // it waits behind the viewer or editor the action opened
  Closes,  // it closes (the action showed something in the panels)
};

// The row action on the row at the cursor; `value` is the current value of
// the setting there (a Setting row).
RowActionOutcome settings_actions(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows,
                                  const SettingValue& value);

// Delete on the row at the cursor when it is a preview tool (its pulled
// images go), a tested engine's option (back to the engine's default) or a
// downloaded model; false for the other rows.
bool delete_on_row(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows);

// Opens config.toml in the user's editor at its [keys] table, appending a
// commented block with the table first when the file has none.
RowActionOutcome open_keys_table(App& app, SettingsScreen& screen);

// Writes the news entry into a text file of the program's own and shows it
// in the viewer, which returns to the screen.
RowActionOutcome show_news_in_viewer(App& app, SettingsScreen& screen, const NewsItem& entry);

// The name of the file a news entry is shown from: "quendral-", the
// version's ASCII letters, digits and dots, ".txt".
std::string news_file_name(std::string_view version);

// Opens the first-run guide from its start in the App's slot: the guide
// stands above the Settings screen's folder ("settings.first_run_guide").
extern Hook<void(App&)> first_run_guide_hook;

}  // namespace quendral
