#pragma once
// Opening a file at a line in the user's own terminal editor, or in the
// built-in editor when none is named (the `editor` setting, VISUAL, EDITOR).
// Editors known to take "+line" get it; others open the file at its start.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quendral {

struct App;

// The editor's command line for `path` at `line`: the command as written,
// " +line" for vi, vim, nvim, nano, emacs and their kin (named by the first
// word's last path component without its extension, in any case), one
// space and the path quoted for the shell.
std::string external_editor_command(std::string_view editor, const std::filesystem::path& path, std::uint64_t line);

// Runs the command in the file's folder through the terminal hand-over; a
// missing editor program is named on the status line and nothing runs.
void launch_external_editor(App& app, const std::filesystem::path& path, std::uint64_t line);

}  // namespace quendral
