#pragma once
// Viewing and editing a file: in the programs the user named, or in the
// built-in viewer and editor. Programs run through the terminal hand-over
// as the program text, a space and the quoted path, in the file's folder,
// through sh and without waiting for Enter.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/hook.h"
#include "core/config/action.h"

namespace quendral {

struct App;
class Modal;

// `view`: the `viewer` setting runs on the file, else the built-in viewer
// opens it. `edit`: the configured editor runs on it (or, when its program
// is missing, the status line says so and nothing runs), else the built-in
// editor opens it; `edit_here` always opens the built-in editor.
void edit_file_command(App& app, Action action, const std::filesystem::path& path);

// The `viewer` setting on the file, else the built-in viewer with the
// dialog to return to. A name index or search store (or a copy of one) is
// viewed as a report about it, written into the "peek" work folder (the
// store's on a job, whose end opens the viewer; any other SQLite file is
// viewed as it is); when that cannot be written the status line says why
// and the file itself is viewed.
// The report's closing lines name only the ways this build has.
void view_file_command(App& app, const std::filesystem::path& path, std::unique_ptr<Modal> back = nullptr);

// The same for `copy`, taken out of a place into the peek folder (`origin`:
// the member of an archive, the file at a commit): the viewer's edit keys
// then refuse as they would on `origin` in the panel, rather than edit the
// copy.
void view_copy_command(App& app, const std::filesystem::path& copy, const std::filesystem::path& origin);

// The built-in editor on the file, at `line` (1-based) when given; a file it
// could not save back as it came is refused on the status line.
void open_builtin_editor(App& app, const std::filesystem::path& path, std::optional<std::uint64_t> line = std::nullopt);

// The editor the user named: the `editor` setting, else VISUAL, else EDITOR
// (set, valid UTF-8 and not empty); nothing when none is named.
std::optional<std::string> configured_editor(const App& app);

// PAGER when set, valid UTF-8 and not empty; else "less".
std::string pager_from_env();

// Makes the terminal request that runs `program` on the file.
void run_program_on_file(App& app, std::string_view program, const std::filesystem::path& path);

// Fills the command line with `program`, a space and the quoted path, for
// the user to run or change. Run as it stands, it starts in the file's
// folder (the nearest folder on the disk, see FilledCommand), also where
// the panel stands in an archive or a history.
void prefill_command_line(App& app, std::string_view program, const std::filesystem::path& path);

// The first word of a command when its program cannot be found: a word with
// a "/" is a path that must exist, any other word is looked up on PATH.
// Nothing when the program is there, or when the text has no word.
std::optional<std::string> find_command_program(std::string_view command);

// The screens above the shell that show a file, installed at start by the
// viewer's and the editor's folders (add_viewer_actions,
// add_editor_actions; install_screen_actions calls them):
// "shell.view_file": F3's look at a file on a job, whose end opens the
// built-in viewer (with the dialog to return to, and the place the file is a
// copy of: empty for a file viewed as itself) or the `viewer` setting;
// "shell.open_editor": the built-in editor on a file, at a line;
// "shell.view_converted_text": the viewer on a text made from a file
// (view_converted_text).
extern Hook<void(App&, const std::filesystem::path&, std::unique_ptr<Modal>, const std::filesystem::path&)>
    view_file_hook;
extern Hook<void(App&, const std::filesystem::path&, std::optional<std::uint64_t>)> open_editor_hook;
extern Hook<void(App&, const std::filesystem::path&, const std::filesystem::path&, std::string)>
    view_converted_text_hook;

// Shows the file at `text_path`, made from `source_path`, under the source
// file's name with `label` in place of the syntax (the viewer's
// view_with_original_hint).
void view_converted_text(App& app, const std::filesystem::path& text_path, const std::filesystem::path& source_path,
                         std::string label);

}  // namespace quendral
