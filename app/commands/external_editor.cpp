/*
 * Turns a file and a line number into a shell command for the user's configured editor and leaves
 * it in terminal_request, or opens the built-in editor when none is configured. The command goes
 * in as written; the program name worked out from it only decides whether the line number is
 * added.
 */
#include "app/commands/external_editor.h"

#include <algorithm>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/view_edit.h"
#include "core/i18n/tr.h"
#include "core/text/quoting.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Editors that open a file at "+line".
constexpr std::string_view kLineEditors[] = {"vi",   "mg",   "ne",    "vim",   "joe",    "jed",
                                             "kak",  "nvim", "gvim",  "view",  "nano",   "pico",
                                             "emacs", "micro", "mcedit", "emacsclient"};

// The first word's last path component, without its last extension, lowered.
std::string program_name(std::string_view command) {
  const std::vector<std::string_view> words = split_at_white_space(command);
  if (words.empty()) return {};
  std::string_view name = words[0];
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Given "/usr/bin/Vim.basic -n", the name is "Vim.basic" here and ends as "vim". A dot at the
  // very start is kept, or nothing would be left of a name such as ".vim".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return lower_case(name);
}

}  // namespace

std::string external_editor_command(std::string_view editor, const fs::path& path, std::uint64_t line) {
  std::string command(editor);
  const std::string name = program_name(editor);
  if (std::find(std::begin(kLineEditors), std::end(kLineEditors), name) != std::end(kLineEditors))
    command += " +" + std::to_string(line);
  // The path's own bytes, UTF-8 or not: the editor opens that very file.
  return command + " " + shell_quote(path.native());
}

void launch_external_editor(App& app, const fs::path& path, std::uint64_t line) {
  const std::optional<std::string> editor = configured_editor(app);
  if (!editor) {
    open_builtin_editor(app, path, line);
    return;
  }
  // Checked first, so that the terminal is not handed over only for the shell to report a missing
  // program.
  if (auto missing = find_command_program(*editor)) {
    app.input().status_line = tr("edit.not_found", {{"name", *missing}});
    return;
  }
  // A bare file name has no parent, and the request needs a folder to run in.
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  app.input().terminal_request = ShellRequest{external_editor_command(*editor, path, line), std::move(folder), false, false, {}, {}};
}

}  // namespace quendral
