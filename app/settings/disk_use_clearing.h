#pragma once
// The Disk use section of Privacy and updates at work: Enter on an entry
// shows its place in the active panel; Delete on an entry, or Enter on
// "Clear everything that can be built again", asks first, and the yes
// clears on a job of the screen through the clearing of `--disk clear`
// (a model goes through the models' own deletion instead), after which the
// list is measured again.

#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_screen.h"

namespace quendral {

struct App;

// The entries a clearing of `name` removes: the entry of that name, or,
// for kClearAllMarker, every entry not empty that Clear all takes with the
// ticks as they stand.
std::vector<const DiskUseEntry*> disk_entries_to_clear(const SettingsScreen& screen, std::string_view name);

// "This goes: (place) (size) · (cost), …. Enter clears it, Esc keeps it".
std::string disk_clear_question(const SettingsScreen& screen, std::string_view name);

// The yes to the question: clears `name` (an entry's id or kClearAllMarker)
// in the background, says what was freed or what failed, and measures again.
void clear_disk_use(App& app, SettingsScreen& screen, std::string_view name);

// Shows the entry's place in the active panel: its folder, or the file
// with the cursor on it. False for an entry without a place (an image).
bool show_disk_entry(App& app, const DiskUseEntry& entry);

}  // namespace quendral
