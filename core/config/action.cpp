/*
 * Answers questions about actions from one constant table in which a row's position is the
 * action's id. Name, keys, build state and tool are read by direct index, while the lookup from a
 * name scans the rows. Only position ties a row to its enumerator, so the table and the enum must
 * change together and keep the same order. The views and spans handed out point into constant data
 * and stay valid for the whole run.
 */
#include "core/config/action.h"

#include <algorithm>

namespace quendral {
namespace {

struct ActionRow {
  std::string_view name;
  // Used places must come first, because default_key_texts counts the texts that are not empty and
  // takes that many from the front: {"", "F5"} would give one empty text.
  std::array<std::string_view, 2> keys;  // unused places are empty
  ActionBuild build;
  // A row that leaves this out gets an empty view, and the availability check then looks for no
  // program.
  std::string_view tool = {};  // the outside program it runs, if any
};

constexpr ActionBuild B = ActionBuild::Built;
constexpr ActionBuild N = ActionBuild::NotYet;
constexpr ActionBuild D = ActionBuild::DesktopOnly;

// Indexed by action id. A feature that lands turns its N into B here and
// gives its handler a row in app/commands/dispatch.cpp.
constexpr std::array<ActionRow, kActionCount> kActions{{
    {"open", {"Enter"}, B},
    {"up", {"Up"}, B},
    {"down", {"Down"}, B},
    {"parent", {"Ctrl+PageUp", "Backspace"}, B},
    {"page_up", {"PageUp", "Left"}, B},
    {"page_down", {"PageDown", "Right"}, B},
    {"home", {"Home"}, B},
    {"end", {"End"}, B},
    {"back", {"Alt+Left"}, D},
    {"forward", {"Alt+Right"}, D},
    {"goto_left", {"Alt+F1"}, B},
    {"goto_right", {"Alt+F2"}, B},
    {"edit_path", {"Ctrl+L"}, D},
    {"switch_panel", {"Tab"}, B},
    {"toggle_hidden", {"Alt+."}, B},
    {"refresh", {"Ctrl+R"}, B},
    {"same_dir", {"Alt+O"}, B},
    {"swap_panels", {"Ctrl+U"}, B},
    {"toggle_panels", {"Ctrl+O"}, B},
    {"new_tab", {"Ctrl+T"}, D},
    {"close_tab", {"Ctrl+W"}, D},
    {"next_tab", {"Ctrl+Tab"}, D},
    {"prev_tab", {"Ctrl+Shift+Tab"}, D},
    {"toggle_view", {"Alt+V"}, D},
    {"toggle_sidebar", {"Ctrl+B"}, D},
    {"sort_name", {"Ctrl+F3"}, B},
    {"sort_ext", {"Ctrl+F4"}, B},
    {"sort_time", {"Ctrl+F5"}, B},
    {"sort_size", {"Ctrl+F6"}, B},
    {"folder_sizes", {}, B},
    {"columns", {}, D},
    {"space_view", {"Alt+U"}, B},
    {"compare_folders", {"Ctrl+F2"}, B},
    {"mark", {"Insert", "Shift+Down"}, B},
    {"mark_all", {"Ctrl+A"}, B},
    {"mark_group", {"+"}, B},
    {"unmark_group", {"-"}, B},
    {"invert_marks", {"*"}, B},
    {"action_menu", {"Shift+F10", "Menu"}, B},
    {"copy", {"F5"}, B},
    {"move", {"F6"}, B},
    {"rename", {"Shift+F6"}, B},
    {"delete", {"F8", "Delete"}, B},
    {"undo", {"Ctrl+Z"}, B},
    {"new_folder", {"F7"}, B},
    {"clip_copy", {"Ctrl+C"}, D},
    {"clip_cut", {"Ctrl+X"}, D},
    {"paste", {"Ctrl+V"}, D},
    {"delete_forever", {"Shift+F8", "Shift+Delete"}, B},
    {"properties", {"Alt+Enter"}, B},
    {"compare_files", {"Shift+F2"}, B},
    {"batch_rename", {"Ctrl+M"}, D},
    {"replace", {"Alt+R"}, B},
    {"attrs", {"Alt+M"}, B},
    {"tag", {"Alt+T"}, D},
    {"snapshots", {"Alt+Z"}, B},
    {"flags", {}, B},
    {"package", {}, B},
    {"extract", {"Ctrl+E"}, B},
    {"pack", {"Alt+F5"}, B},
    {"disk_images", {}, B},
    {"searchable_pdf", {"Alt+P"}, B},
    {"convert_media", {}, B},
    {"edit_pictures", {}, B},
    {"convert_geodata", {}, B},
    {"export_model", {}, B},
    {"convert_ebook", {}, B},
    {"export_kicad", {}, B},
    {"make_checksums", {"Alt+H"}, B},
    {"verify_checksums", {}, B},
    {"split_file", {"Alt+X"}, B},
    {"join_parts", {}, B},
    {"adoc_pdf", {}, B},
    {"drawio_export", {}, B},
    {"scan_viruses", {"Alt+I"}, B},
    {"search", {"Alt+F7", "Ctrl+F"}, B},
    {"search_text", {"Shift+F7", "Ctrl+Shift+F"}, B},
    {"ask", {"Ctrl+F7"}, B},
    {"duplicates", {"Ctrl+D"}, D},
    {"transcribe", {}, B},
    {"long_files", {}, B},
    {"history", {"Ctrl+G"}, B},
    {"history_all", {"Alt+A"}, B},
    {"history_upstream", {"Alt+Y"}, B},
    {"branches", {"Alt+B"}, B},
    {"switch_branch", {"Alt+S"}, B},
    {"worktrees", {"Alt+W"}, B},
    {"new_branch", {}, B},
    {"git_tool", {"Alt+G"}, B},
    {"git_config", {"Alt+C"}, B},
    {"view", {"F3"}, B},
    {"edit", {"F4"}, B},
    {"edit_here", {"Shift+F4"}, B},
    {"toggle_preview", {"Space"}, D},
    {"preview_with", {}, B},
    {"copy_path", {"Ctrl+Enter", "Ctrl+J"}, B},
    {"user_menu", {"F2"}, B},
    {"notes", {"Alt+N"}, D},
    {"chess", {"Alt+K"}, B},
    {"help", {"F1"}, B},
    {"features", {}, B},
    {"menu", {"F9"}, B},
    {"settings", {"Ctrl+,", "F12"}, B},
    {"disk_use", {}, B},
    {"quit", {"F10"}, B},
}};

// Casting each index is valid because the enumerators run from 0 without gaps, Open being 0 and
// Quit 104.
constexpr std::array<Action, kActionCount> make_all_actions() {
  std::array<Action, kActionCount> all{};
  for (std::size_t i = 0; i < kActionCount; ++i) all[i] = static_cast<Action>(i);
  return all;
}

// Kept at namespace scope so that the span all_actions() returns never outlives its data.
constexpr std::array<Action, kActionCount> kAllActions = make_all_actions();

// The index is not checked: a value cast from a number of 105 or more would read past the table.
const ActionRow& row(Action action) { return kActions[static_cast<std::size_t>(action)]; }

}  // namespace

// Quit has to stay last: its id 104 plus 1 gives the count of 105. An enumerator added before it
// without raising kActionCount stops the build here. A forgotten table row does not, since an
// array with too few initialisers still compiles and leaves empty rows at its end.
static_assert(static_cast<std::size_t>(Action::Quit) + 1 == kActionCount);

std::span<const Action> all_actions() { return kAllActions; }

std::string_view action_name(Action action) { return row(action).name; }

// The first matching row wins, so names must be unique; a second action of the same name could not
// be reached from here. An empty name finds nothing as long as every row has a name.
std::optional<Action> action_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kActionCount; ++i)
    if (kActions[i].name == name) return static_cast<Action>(i);
  return std::nullopt;
}

std::string action_label_key(Action action) {
  // The name is copied into a string first, as a literal and a string_view cannot be joined with
  // +. Copy gives "action.copy".
  return "action." + std::string(action_name(action));
}

std::span<const std::string_view> default_key_texts(Action action) {
  const auto& keys = row(action).keys;
  // Parent has two texts and gives a span of 2, Open gives 1, and FolderSizes, with no keys, gives
  // an empty span.
  const auto n = static_cast<std::size_t>(
      std::count_if(keys.begin(), keys.end(), [](std::string_view k) { return !k.empty(); }));
  return std::span<const std::string_view>(keys.data(), n);
}

bool is_desktop_only(Action action) { return row(action).build == ActionBuild::DesktopOnly; }

ActionBuild action_build(Action action) { return row(action).build; }

std::string_view action_tool(Action action) { return row(action).tool; }

}  // namespace quendral
