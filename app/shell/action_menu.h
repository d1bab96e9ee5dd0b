#pragma once
// What the action menu ("What can I do with this?") offers: the actions
// that fit the marked items, the item under the cursor or the folder
// itself, grouped (app/commands/commands_list.h opens it). Also the groups
// of actions, the label of an action as lists show it, and the small
// helpers that name items in messages.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/action.h"
#include "core/config/key_map.h"
#include "core/platform/dates_labels.h"
#include "app/shell/selection_facts.h"

namespace quendral {

struct App;
struct Panel;

inline constexpr std::size_t kActionGroupCount = 9;

// The group an action is listed under (groups and their labels are in
// core/platform/dates_labels.h).
ActionGroup action_group(Action action);

// The action's label as the Commands list and the action menu show it:
// for undo while the undo list holds an entry, "Undo: {what}" naming the
// entry it would take back; else the action's label.
std::string action_menu_label(const App& app, Action action);

// The actions that fit the facts, in menu order; the menu shows those of
// them that are available (app.looks().actions).
std::vector<Action> offered_actions(const SelectionFacts& facts);

// One path: its quoted last component; else "{n} items".
std::string items_label(const std::vector<std::filesystem::path>& paths);
// Every character below 32 and from 127 to 159 shown as "?".
std::string printable_text(std::string_view text);
// Every CR LF becomes LF; a lone CR stays.
std::string replace_crlf(std::string_view text);

}  // namespace quendral
