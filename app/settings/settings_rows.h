#pragma once
// The rows of the Settings screen's current area, in screen order, built
// afresh for every key and every frame from the configuration, the search
// helper's state and the screen's record. Nothing here is kept, and
// nothing is started or probed.

#include <vector>

#include "app/settings/settings_screen.h"

namespace quendral {

std::vector<SettingsRow> settings_rows(const App& app, const SettingsScreen& screen);

// The level of Find that the search settings make: 0 names only, 1 text,
// 2 meaning, 3 Ask; none for meaning without words.
std::optional<std::size_t> current_find_level(const SearchConfig& search);

}  // namespace quendral
