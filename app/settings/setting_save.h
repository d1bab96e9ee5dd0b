#pragma once
// Saving a change made on the Settings screen. Every change, one flipped
// tick or the several settings a search level sets, travels as one set of
// changes: save_setting_changes works out what config.toml would become and
// stops to ask first when the change makes the search helper read files
// again (the screen's ConfirmChanges); commit_setting_changes writes it in
// place and applies it to the running program.

#include "app/settings/settings_screen.h"
#include "core/config/setting_value.h"

namespace quendral {

struct App;
struct SettingSavePlan;

// Predicts the change on the text of config.toml (without the lock: nothing
// is written here), refuses what the file cannot take, hands the terminal to
// the search set-up when the change turns on meaning with a built-in model
// that is not there, asks first when the long-files rule changes (the
// helper prices it on a job; its answer opens ConfirmChanges), and
// otherwise commits. Every outcome is the screen's one-line message.
void save_setting_changes(App& app, SettingsScreen& screen, SettingChanges changes);

// Writes the changes into config.toml (in place, atomically, under the
// config edit lock) and applies them; the message says "Saved to {path}" or
// why not. Without a configuration folder nothing is written. A `plan` made
// on the file's text a moment before spares reading the changes again.
void commit_setting_changes(App& app, SettingsScreen& screen, const SettingChanges& changes,
                            SettingSavePlan* plan = nullptr);

}  // namespace quendral
