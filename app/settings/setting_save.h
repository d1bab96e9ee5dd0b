#pragma once
// Saving a change made on the Settings screen: written in place into
// config.toml and applied to the running program at once.
#include "app/settings/settings_screen.h"
#include "core/config/setting_value.h"
namespace quendral {
struct App;
void save_setting_changes(App& app, SettingsScreen& screen, SettingChanges changes);
void commit_setting_changes(App& app, SettingsScreen& screen, const SettingChanges& changes);
}  // namespace quendral
