#pragma once
// The row action on a setting itself.
#include "app/settings/settings_screen.h"
#include "core/config/setting_value.h"
namespace quendral {
struct App;
void setting_row_action(App& app, SettingsScreen& screen, const NamedSetting& setting, const SettingValue& value);
}  // namespace quendral
