#pragma once
// Space on a setting, and Enter on one that flips or switches: a tick
// flips, a two-text setting switches, a setting with choices steps to its
// next choice; the Ask models open their picker instead. The change is saved
// at once (setting_save.h).

#include "app/settings/settings_screen.h"
#include "core/config/setting_value.h"

namespace quendral {

struct App;

void setting_row_action(App& app, SettingsScreen& screen, const NamedSetting& setting, const SettingValue& value);

}  // namespace quendral
