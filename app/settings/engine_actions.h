#pragma once
// Enter on the chess-engine rows of the Previews area: choosing an engine,
// Test engine, changing one option of the tested engine and resetting them
// all. An option's value is kept per engine in config.toml, under
// [chess.engines.<engine>], written in place under the config edit lock.

#include <optional>
#include <string_view>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/config/chess_config.h"
#include "core/config/setting_value.h"

namespace quendral {

struct App;

// Gives the tested engine's options the values kept for it (the engine's
// table found without regard to ASCII case) and lists the values kept for
// options it does not offer.
void configured_engine_options(EngineTestOutcome& test, const EngineOptions& engines);

// Enter or Space on the row at the cursor when it is an engine row;
// anything else does nothing.
void activate_engine_row(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows);

// Checks `value` against the tested engine's option and keeps it in
// config.toml; none takes the option back to the engine's default. A
// refusal is the screen's error message and leaves the file as it was;
// a `typed` value stays in the option's editor then.
void save_engine_option(App& app, SettingsScreen& screen, std::string_view option,
                        const std::optional<SettingValue>& value, bool typed = false);

}  // namespace quendral
