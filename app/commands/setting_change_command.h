#pragma once
// Saving a change of settings as the Settings screen does it. A change that
// leaves the long-files rule as it is is written at once ("Saved to …").
// One that alters it is priced first: the search helper is asked on a job
// (never on the run loop) what the new rule would cost, and the answer is
// shown for a yes ("… Enter: Apply · Esc: Cancel") before anything is
// written.

#include "core/config/setting_value.h"

namespace quendral {

struct App;

void check_setting_change(App& app, SettingChanges changes);

// Writes the changes into config.toml and makes the result the running
// configuration; the status line says where it was saved, or why not.
void save_setting_change(App& app, const SettingChanges& changes);

// `disk_images`: the setting goes on, in config.toml and in the running
// program, and the status line tells how to look into an image now.
void disk_images_command(App& app);

}  // namespace quendral
