#pragma once
// Typing the value of a tested chess engine's option (OptionTyping): the
// first character after opening replaces the shown value, Enter keeps it
// for the engine, and a value the engine would not take stays to be mended.

#include <vector>

#include "app/settings/settings_screen.h"

namespace quendral {

struct App;
struct KeyChord;

void option_typing_key(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows, const KeyChord& key,
                       edit::OptionTyping typing);

}  // namespace quendral
