#pragma once
// Viewing and editing a file in the programs the user named. Programs run
// through the terminal hand-over as the program text, a space and the
// quoted path, in the file's folder, through sh and without waiting for
// Enter. The built-in viewer and editor come with their own screens; until
// then their actions say they are not available in this build yet.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/action.h"

namespace quendral {

struct App;

// `view`: the `viewer` setting runs on the file. `edit`: the configured
// editor runs on it (or, when its program is missing, the status line says
// so and nothing runs). Without a viewer or an editor, and for every other
// action (`edit_here`), the built-in viewer or editor would open it.
void edit_file_command(App& app, Action action, const std::filesystem::path& path);

// The editor the user named: the `editor` setting, else VISUAL, else EDITOR
// (set, valid UTF-8 and not empty); nothing when none is named.
std::optional<std::string> configured_editor(const App& app);

// PAGER when set, valid UTF-8 and not empty; else "less".
std::string pager_from_env();

// Makes the terminal request that runs `program` on the file.
void run_program_on_file(App& app, std::string_view program, const std::filesystem::path& path);

// The first word of a command when its program cannot be found: a word with
// a "/" is a path that must exist, any other word is looked up on PATH.
// Nothing when the program is there, or when the text has no word.
std::optional<std::string> find_command_program(std::string_view command);

}  // namespace quendral
