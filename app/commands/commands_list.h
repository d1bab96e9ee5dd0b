#pragma once
// Three menus the dispatcher opens: the Commands list, every action of the
// terminal program with its key; the action menu, the actions that fit the
// selection, grouped; and the user menu, the user's own commands that fit
// here, the user's scripts and two rows for managing them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/menu.h"
#include "core/config/action.h"
#include "core/config/user_command.h"

namespace quendral {

struct App;
struct SelectionFacts;

// Choosing a row of the Commands list or the action menu runs its action.
struct RunActionChoice {
  Action action{};

  void operator()(App& app) const;
};

// The row of an action in the Commands list, or none for the actions the
// list leaves out (up, down, the list itself and those this build or
// machine cannot carry out, desktop-only ones among them).
std::optional<modal::MenuEntry> command_row(const App& app, Action action);

// The rows of every action, in action order.
std::vector<modal::MenuEntry> command_list_rows(const App& app);

// Opens the Commands list in the App's dialog slot.
void open_command_list(App& app);

// Opens the action menu for the active panel (for `facts`), or says on the
// status line that nothing fits.
void open_action_menu(App& app);
void open_action_menu(App& app, const SelectionFacts& facts);

// The label of a script: its file name without the part from the last dot
// on; a name whose only dot leads it, and "..", stay whole.
std::string script_label(const std::filesystem::path& script);

// Appends one row per script, in the order given.
void script_rows(std::vector<modal::MenuEntry>& rows, const std::vector<std::filesystem::path>& scripts);

// The entries that fit the active panel's folder and the item under the
// cursor: without `when` always; "file" only on an existing regular file;
// "git" only in a folder that has ".git" in it or above it.
std::vector<UserCommand> user_menu_entries_here(const std::vector<UserCommand>& entries,
                                                const std::filesystem::path& folder,
                                                const std::optional<std::filesystem::path>& item);

// The rows of the user menu. `built_in` are the entries offered while the
// configuration has no user menu of its own.
std::vector<modal::MenuEntry> user_menu_rows(const App& app, const std::vector<UserCommand>& built_in,
                                             const std::vector<std::filesystem::path>& scripts);

// Opens the user menu in the App's dialog slot.
void open_user_menu(App& app, const std::vector<UserCommand>& built_in,
                    const std::vector<std::filesystem::path>& scripts);

}  // namespace quendral
