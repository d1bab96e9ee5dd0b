#pragma once
// The keys that act on special rows of the Settings screen besides Enter
// and Space: Delete (forget a history server, ask before clearing a disk
// entry) and the letters "c" (copy an engine's install line) and "o" (open
// an engine's options block in config.toml).

#include "app/settings/settings_screen.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

// Whether the key meant something on `row` (handled then).
bool settings_row_key(App& app, SettingsScreen& screen, const KeyChord& key, const SettingsRow& row);

// Enter in the question before clearing disk use; other keys keep it open.
void confirm_clear_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::ConfirmClear question);

}  // namespace quendral
