#pragma once
// Opening the Settings screen: F12, the `settings` action, the `disk_use`
// action (the screen at its disk use) and `--settings[=AREA|OPTION]`.

#include <string_view>

namespace quendral {

struct App;

// Opens the screen in the App's slot on the area, place or setting `target`
// names (the Overview for anything else, or nothing).
void open_settings_screen(App& app, std::string_view target);

// Adds the handlers of the `settings` and `disk_use` actions and of
// `preview_with`.
void add_settings_actions();

}  // namespace quendral
