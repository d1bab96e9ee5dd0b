#pragma once
// Landing on an area of the Settings screen, or on a named place in one (the
// model list, the disk use, the preview tools, the chess engines) or on a
// setting's row. Entering Previews lists the chess engines again and starts
// the preview-tool description; entering Privacy starts the disk measure.

#include <optional>
#include <string_view>
#include <utility>

#include "app/settings/settings_screen.h"

namespace quendral {

// The area a name lands on, and the row it asks for (a setting name or a
// heading id); none for a name that is neither an area, a place nor a setting.
std::optional<std::pair<SettingsArea, std::string>> settings_landing_of(std::string_view name);

// Goes to the area or row that `name` names; anything else lands on the Overview.
void go_to_area(SettingsScreen& screen, App& app, std::string_view name);

}  // namespace quendral
