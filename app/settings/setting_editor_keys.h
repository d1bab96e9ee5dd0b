#pragma once
// The editors of a setting on the Settings screen: Enter on a setting opens
// the one its kind takes (a tick or a two-text setting changes at once, a
// choice list opens the picker, a number, a text and a list are typed), and
// the keys inside them: Typing, ListEdit, Picking and the question of
// ConfirmChanges. Esc never arrives here: it closes the editor
// (SettingsScreen::close).

#include <vector>

#include "app/settings/settings_screen.h"
#include "core/config/key_chord.h"
#include "core/config/setting_value.h"

namespace quendral {

struct App;

// Enter on a setting row.
void open_setting_editor(App& app, SettingsScreen& screen, const NamedSetting& setting, const SettingValue& value);

// A key in an editor. `setting` and `value` are the setting at the cursor,
// null when the cursor no longer stands on one: the editor then closes
// without a change. The editor stays open only when the key sets it again.
void typing_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::Typing typing,
                const NamedSetting* setting, const SettingValue* value);
void list_edit_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::ListEdit list,
                   const NamedSetting* setting, const SettingValue* value);
void picking_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::Picking picking,
                 const NamedSetting* setting, const SettingValue* value);
void confirm_changes_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::ConfirmChanges question);

}  // namespace quendral
