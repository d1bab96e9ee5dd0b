#pragma once
// What the user menu (F2) does: it opens with the entries that fit here,
// the scripts and two rows for managing them; a chosen entry or script runs
// in the terminal; "Open the scripts folder" and "Add your own command…".

#include <filesystem>

#include "core/config/user_command.h"

namespace quendral {

struct App;

void open_user_menu_here(App& app);
// Expands the entry's escapes and runs it with sh in the panel's folder;
// on ".." there is no item, so "%f" gives nothing.
void run_user_command(App& app, const UserCommand& command);
// Runs the script on the marked items (or the item under the cursor).
void run_user_script(App& app, const std::filesystem::path& script);
// Makes the scripts folder when missing and shows it in the active panel.
void open_scripts_folder(App& app);
// Writes the built-in entries, commented out, into config.toml (once) and
// opens it in the user's editor at them.
void add_user_command(App& app);

}  // namespace quendral
