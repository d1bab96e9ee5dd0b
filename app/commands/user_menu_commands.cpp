/*
 * Turns choices in the user menu into requests for the terminal. Commands and scripts take their
 * folder and items from the active panel, are checked against that folder first, and then leave a
 * ShellRequest in the input state; nothing is run here. The remaining functions open the menu,
 * show the scripts folder in the panel or add a menu block and open it in the editor, with
 * failures told on the status line.
 */
#include "app/commands/user_menu_commands.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/commands/command_folder.h"
#include "app/commands/commands_list.h"
#include "app/commands/external_editor.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "core/config/builtin_user_menu.h"
#include "core/config/user_command_line.h"
#include "core/config/user_menu_block.h"
#include "core/config/user_scripts.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

// The built-in entries with their labels in the UI language.
std::vector<UserCommand> builtin_entries_in_words() {
  std::vector<UserCommand> entries = builtin_menu_entries();
  // Until this line the label is a catalog key, not a text to show.
  for (auto& e : entries) e.label = tr(e.label);
  return entries;
}

// Gives nothing in an empty folder or on the parent row, so that ".." is not handed to a command
// as an item.
std::optional<std::filesystem::path> cursor_item(const Panel& panel) {
  const PanelEntry* e = panel.current();
  if (e == nullptr || e->is_parent_row()) return std::nullopt;
  return std::filesystem::path(e->path());
}

// The paths come in the panel's order, not in the order in which they were marked.
std::vector<std::filesystem::path> marked_paths(const Panel& panel) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : panel.entries)
    if (!e.is_parent_row() && panel.is_marked(e)) out.emplace_back(e.path());
  return out;
}

void run_in_terminal(App& app, std::string line, const std::filesystem::path& folder, bool wait) {
  // Assigning replaces a request that is still waiting; there is one place for it, not a queue.
  app.input().terminal_request = ShellRequest{std::move(line), folder, false, wait, {}, {}};
}

}  // namespace

void open_user_menu_here(App& app) { open_user_menu(app, builtin_entries_in_words(), list_user_scripts()); }

void run_user_command(App& app, const UserCommand& command) {
  const Panel& panel = app.panels().active_panel();
  if (!command_may_run_in(app, panel.path)) return;
  // On ".." (or in an empty folder) there is no item: "%f", and "%s"
  // without marks, give nothing at all; "%d" names the folder.
  UserCommandLine line = expand_user_command(command.command, cursor_item(panel), marked_paths(panel), panel.path);
  // The arguments and the environment travel beside the command text and must come from the same
  // expansion as it does.
  app.input().terminal_request = ShellRequest{std::move(line.command), panel.path, false, command.wait,
                                              std::move(line.arguments), std::move(line.environment)};
}

void run_user_script(App& app, const std::filesystem::path& script) {
  const Panel& panel = app.panels().active_panel();
  if (!command_may_run_in(app, panel.path)) return;
  std::vector<std::filesystem::path> items = marked_paths(panel);
  // Marks win over the cursor: with two files marked and the cursor on a third, the script gets
  // the two. On ".." without marks the list stays empty.
  if (items.empty())
    if (auto item = cursor_item(panel)) items.push_back(std::move(*item));
  // Stays empty when there is no configuration path; user_script_command is still asked and its
  // error, if there is one, is shown.
  std::optional<std::filesystem::path> folder;
  if (auto config = config_file_path()) folder = scripts_folder_beside(*config);
  auto line = user_script_command(folder, script, items);
  if (!line) {
    app.input().status_line = render(line.error());
    return;
  }
  // Scripts wait at their end in each case, while a menu command brings its own setting for that.
  run_in_terminal(app, std::move(line.value()), panel.path, true);
}

void open_scripts_folder(App& app) {
  auto folder = scripts_folder();
  if (!folder) {
    app.input().status_line = render(folder.error());
    return;
  }
  change_panel_folder(app, app.panels().active, folder.value());
}

void add_user_command(App& app) {
  auto place = add_user_menu_block(builtin_entries_in_words());
  if (!place) {
    app.input().status_line = render(place.error());
    return;
  }
  // Opens the file at the line that the added block was reported at, so the user can edit it right
  // away.
  launch_external_editor(app, place.value().path, place.value().line);
}

}  // namespace quendral
