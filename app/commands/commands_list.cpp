/*
 * Builds three menus and places each in the App's modal slot, replacing what stands there. The
 * Commands list walks all actions, the action menu only those offered for the selection's facts,
 * and both drop actions that are not available here. Their rows hold a RunActionChoice, which goes
 * through run_action when chosen, so the dispatcher's refusals still apply. The user menu joins
 * the filtered user commands, the scripts and two fixed rows.
 */
#include "app/commands/commands_list.h"

#include <system_error>
#include <utility>

#include "app/commands/dispatch.h"
#include "app/commands/items_label.h"
#include "app/commands/user_menu_commands.h"
#include "app/shell/image_check_job.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panel_selection.h"
#include "app/shell/action_label.h"
#include "app/term/width.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/dialogs/menu.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {

namespace {

// Decodes and encodes again, so that a file name of arbitrary bytes can serve as a label.
// decode_utf8 moves `pos` on itself, which is why the loop has no step.
std::string lossy_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, term::decode_utf8(bytes, pos));
  return out;
}

// Climbs from the folder to the root: for /home/a it looks for /home/a/.git, /home/.git and /.git.
// The path is made absolute first, because a relative one would run out of parents early.
// Existence is enough, so a ".git" that is a file, as in a linked worktree, counts too. The root
// is its own parent, which ends the loop.
bool holds_git_folder(std::filesystem::path folder) {
  std::error_code ec;
  folder = std::filesystem::absolute(folder, ec);
  for (;;) {
    if (std::filesystem::exists(std::filesystem::status(folder / ".git", ec))) return true;
    std::filesystem::path parent = folder.parent_path();
    if (parent == folder || parent.empty()) return false;
    folder = std::move(parent);
  }
}

}  // namespace

void RunActionChoice::operator()(App& app) const { run_action(app, action); }

std::optional<modal::MenuEntry> command_row(const App& app, Action action) {
  if (action == Action::Up || action == Action::Down || action == Action::Menu || is_desktop_only(action) ||
      !app.looks().actions.available(action))
    return std::nullopt;
  modal::MenuEntry row;
  // An action without a key in the terminal keeps its row, with the key column empty.
  row.key = terminal_key_of_action(app.looks().config.keys, action).value_or("");
  row.label = action_menu_label(app, action);
  row.on_choose = RunActionChoice{action};
  return row;
}

std::vector<modal::MenuEntry> command_list_rows(const App& app) {
  std::vector<modal::MenuEntry> rows;
  for (Action a : all_actions())
    if (auto row = command_row(app, a)) rows.push_back(std::move(*row));
  return rows;
}

void open_command_list(App& app) {
  modal::Menu menu;
  menu.title = tr("menu.commands");
  menu.entries = command_list_rows(app);
  menu.feature = "command_list";
  app.screens().modal.emplace(std::move(menu));
}

void open_action_menu(App& app) {
  SelectionFacts facts = selection_facts(app.panels().active_panel(),
                                         [&](const std::filesystem::path& archive) { return archive_read_only_now(app, archive); });
  // The whisper setting comes from the configuration, not from the panel, so it is filled in
  // before the facts decide which actions are offered.
  facts.whisper = app.looks().config.search.whisper;
  open_action_menu(app, facts);
}

void open_action_menu(App& app, const SelectionFacts& facts) {
  std::vector<modal::MenuEntry> entries;
  for (Action a : offered_actions(facts)) {
    if (!app.looks().actions.available(a)) continue;
    modal::MenuEntry e;
    e.key = display_key_of_action(app.looks().config.keys, a).value_or("");
    e.label = action_label(a);
    e.group = render(action_group_label(action_group(a)));
    e.on_choose = RunActionChoice{a};
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    app.input().status_line = tr("menu.none");
    return;
  }
  // The title names the active panel's selection, even when the caller passed its own facts; with
  // nothing selected it speaks of this folder.
  std::vector<std::filesystem::path> items = selected_paths(app.panels().active_panel());
  std::string what = items.empty() ? tr("menu.this_folder") : items_label(items);
  modal::Menu menu;
  menu.title = tr("menu.title", {{"what", what}});
  menu.entries = std::move(entries);
  menu.feature = "action_menu";
  app.screens().modal.emplace(std::move(menu));
}

std::string script_label(const std::filesystem::path& script) {
  std::string name = lossy_text(script.filename().native());
  // The last dot of ".." is at position 1, so without this line the label would be cut to ".". By
  // the rule below "backup.tar.sh" becomes "backup.tar", while ".profile", with its dot at 0,
  // stays whole.
  if (name == "..") return name;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

void script_rows(std::vector<modal::MenuEntry>& rows, const std::vector<std::filesystem::path>& scripts) {
  for (const auto& script : scripts) {
    modal::MenuEntry row;
    row.label = script_label(script);
    // The path is captured by value, since the row is run later, when the caller's vector may be
    // gone.
    row.on_choose = [script](App& app) { run_user_script(app, script); };
    rows.push_back(std::move(row));
  }
}

std::vector<UserCommand> user_menu_entries_here(const std::vector<UserCommand>& entries,
                                                const std::filesystem::path& folder,
                                                const std::optional<std::filesystem::path>& item) {
  std::vector<UserCommand> out;
  // Stays empty until the first "git" entry asks; the climb through the parent folders then runs
  // once at most, and not at all without such an entry.
  std::optional<bool> in_git;
  for (const auto& e : entries) {
    if (e.when == UserCommandWhen::file) {
      std::error_code ec;
      // With the error code, a file that cannot be examined counts as not regular and hides the
      // entry instead of throwing.
      if (!item || !std::filesystem::is_regular_file(*item, ec)) continue;
    } else if (e.when == UserCommandWhen::git) {
      if (!in_git) in_git = holds_git_folder(folder);
      if (!*in_git) continue;
    }
    out.push_back(e);
  }
  return out;
}

std::vector<modal::MenuEntry> user_menu_rows(const App& app, const std::vector<UserCommand>& built_in,
                                             const std::vector<std::filesystem::path>& scripts) {
  const Panel& panel = app.panels().active_panel();
  std::optional<std::filesystem::path> item;
  // The parent row is not an item, so "file" entries are left out while the cursor is on it.
  if (const PanelEntry* e = panel.current(); e != nullptr && !e->is_parent_row()) item = e->path();
  // A user menu in the configuration replaces the built-in entries as a whole, even when it is an
  // empty list.
  const std::vector<UserCommand>& entries = app.looks().config.user_menu ? *app.looks().config.user_menu : built_in;

  std::vector<modal::MenuEntry> rows;
  for (const auto& command : user_menu_entries_here(entries, panel.path, item)) {
    modal::MenuEntry row;
    row.key = command.key;
    row.label = command.label;
    row.on_choose = [command](App& app) { run_user_command(app, command); };
    rows.push_back(std::move(row));
  }
  script_rows(rows, scripts);
  // A command of the user's own may already have "+" as its key. It then keeps it, and the row for
  // adding a command shows no key, so that one key does not stand for two rows.
  bool plus_taken = false;
  for (const auto& r : rows) plus_taken = plus_taken || r.key == "+";

  modal::MenuEntry folder;
  folder.label = tr("usermenu.scripts_folder");
  folder.on_choose = open_scripts_folder;
  rows.push_back(std::move(folder));
  modal::MenuEntry add;
  add.key = plus_taken ? std::string() : std::string("+");
  add.label = tr("usermenu.add");
  add.on_choose = add_user_command;
  rows.push_back(std::move(add));
  return rows;
}

void open_user_menu(App& app, const std::vector<UserCommand>& built_in,
                    const std::vector<std::filesystem::path>& scripts) {
  modal::Menu menu;
  menu.title = tr("tui.user_menu");
  menu.entries = user_menu_rows(app, built_in, scripts);
  menu.feature = "user_menu";
  menu.hot_keys = true;
  app.screens().modal.emplace(std::move(menu));
}

}  // namespace quendral
