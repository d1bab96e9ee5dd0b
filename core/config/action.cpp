#include "core/config/action.h"

#include <algorithm>

namespace quendral {
namespace {

struct ActionRow {
  std::string_view name;
  std::array<std::string_view, 2> keys;  // unused places are empty
  bool desktop_only;
};

// Indexed by action id.
constexpr std::array<ActionRow, kActionCount> kActions{{
    {"open", {"Enter"}, false},
    {"up", {"Up"}, false},
    {"down", {"Down"}, false},
    {"parent", {"Ctrl+PageUp", "Backspace"}, false},
    {"page_up", {"PageUp", "Left"}, false},
    {"page_down", {"PageDown", "Right"}, false},
    {"home", {"Home"}, false},
    {"end", {"End"}, false},
    {"back", {"Alt+Left"}, true},
    {"forward", {"Alt+Right"}, true},
    {"goto_left", {"Alt+F1"}, false},
    {"goto_right", {"Alt+F2"}, false},
    {"edit_path", {"Ctrl+L"}, true},
    {"switch_panel", {"Tab"}, false},
    {"toggle_hidden", {"Alt+."}, false},
    {"refresh", {"Ctrl+R"}, false},
    {"same_dir", {"Alt+O"}, false},
    {"swap_panels", {"Ctrl+U"}, false},
    {"toggle_panels", {"Ctrl+O"}, false},
    {"new_tab", {"Ctrl+T"}, true},
    {"close_tab", {"Ctrl+W"}, true},
    {"next_tab", {"Ctrl+Tab"}, true},
    {"prev_tab", {"Ctrl+Shift+Tab"}, true},
    {"toggle_view", {"Alt+V"}, true},
    {"toggle_sidebar", {"Ctrl+B"}, true},
    {"sort_name", {"Ctrl+F3"}, false},
    {"sort_ext", {"Ctrl+F4"}, false},
    {"sort_time", {"Ctrl+F5"}, false},
    {"sort_size", {"Ctrl+F6"}, false},
    {"folder_sizes", {}, false},
    {"columns", {}, true},
    {"space_view", {"Alt+U"}, false},
    {"compare_folders", {"Ctrl+F2"}, false},
    {"mark", {"Insert", "Shift+Down"}, false},
    {"mark_all", {"Ctrl+A"}, false},
    {"mark_group", {"+"}, false},
    {"unmark_group", {"-"}, false},
    {"invert_marks", {"*"}, false},
    {"action_menu", {"Shift+F10", "Menu"}, false},
    {"copy", {"F5"}, false},
    {"move", {"F6"}, false},
    {"rename", {"Shift+F6"}, false},
    {"delete", {"F8", "Delete"}, false},
    {"undo", {"Ctrl+Z"}, false},
    {"new_folder", {"F7"}, false},
    {"clip_copy", {"Ctrl+C"}, true},
    {"clip_cut", {"Ctrl+X"}, true},
    {"paste", {"Ctrl+V"}, true},
    {"delete_forever", {"Shift+F8", "Shift+Delete"}, false},
    {"properties", {"Alt+Enter"}, false},
    {"compare_files", {"Shift+F2"}, false},
    {"batch_rename", {"Ctrl+M"}, true},
    {"replace", {"Alt+R"}, false},
    {"attrs", {"Alt+M"}, false},
    {"tag", {"Alt+T"}, true},
    {"snapshots", {"Alt+Z"}, false},
    {"flags", {}, false},
    {"package", {}, false},
    {"extract", {"Ctrl+E"}, false},
    {"pack", {"Alt+F5"}, false},
    {"disk_images", {}, false},
    {"searchable_pdf", {"Alt+P"}, false},
    {"convert_media", {}, false},
    {"edit_pictures", {}, false},
    {"convert_geodata", {}, false},
    {"export_model", {}, false},
    {"convert_ebook", {}, false},
    {"export_kicad", {}, false},
    {"make_checksums", {"Alt+H"}, false},
    {"verify_checksums", {}, false},
    {"split_file", {"Alt+X"}, false},
    {"join_parts", {}, false},
    {"adoc_pdf", {}, false},
    {"drawio_export", {}, false},
    {"scan_viruses", {"Alt+I"}, false},
    {"search", {"Alt+F7", "Ctrl+F"}, false},
    {"search_text", {"Shift+F7", "Ctrl+Shift+F"}, false},
    {"ask", {"Ctrl+F7"}, false},
    {"duplicates", {"Ctrl+D"}, true},
    {"transcribe", {}, false},
    {"long_files", {}, false},
    {"history", {"Ctrl+G"}, false},
    {"history_all", {"Alt+A"}, false},
    {"history_upstream", {"Alt+Y"}, false},
    {"branches", {"Alt+B"}, false},
    {"switch_branch", {"Alt+S"}, false},
    {"worktrees", {"Alt+W"}, false},
    {"new_branch", {}, false},
    {"git_tool", {"Alt+G"}, false},
    {"git_config", {"Alt+C"}, false},
    {"view", {"F3"}, false},
    {"edit", {"F4"}, false},
    {"edit_here", {"Shift+F4"}, false},
    {"toggle_preview", {"Space"}, true},
    {"preview_with", {}, false},
    {"copy_path", {"Ctrl+Enter", "Ctrl+J"}, false},
    {"user_menu", {"F2"}, false},
    {"notes", {"Alt+N"}, true},
    {"chess", {"Alt+K"}, false},
    {"help", {"F1"}, false},
    {"features", {}, false},
    {"menu", {"F9"}, false},
    {"settings", {"Ctrl+,", "F12"}, false},
    {"disk_use", {}, false},
    {"quit", {"F10"}, false},
}};

constexpr std::array<Action, kActionCount> make_all_actions() {
  std::array<Action, kActionCount> all{};
  for (std::size_t i = 0; i < kActionCount; ++i) all[i] = static_cast<Action>(i);
  return all;
}

constexpr std::array<Action, kActionCount> kAllActions = make_all_actions();

const ActionRow& row(Action action) { return kActions[static_cast<std::size_t>(action)]; }

}  // namespace

static_assert(static_cast<std::size_t>(Action::Quit) + 1 == kActionCount);

std::span<const Action> all_actions() { return kAllActions; }

std::string_view action_name(Action action) { return row(action).name; }

std::optional<Action> action_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kActionCount; ++i)
    if (kActions[i].name == name) return static_cast<Action>(i);
  return std::nullopt;
}

std::string action_label_key(Action action) {
  return "action." + std::string(action_name(action));
}

std::span<const std::string_view> default_key_texts(Action action) {
  const auto& keys = row(action).keys;
  const auto n = static_cast<std::size_t>(
      std::count_if(keys.begin(), keys.end(), [](std::string_view k) { return !k.empty(); }));
  return std::span<const std::string_view>(keys.data(), n);
}

bool is_desktop_only(Action action) { return row(action).desktop_only; }

}  // namespace quendral
