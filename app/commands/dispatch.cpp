#include "app/commands/dispatch.h"

#include <initializer_list>
#include <string_view>

#include "core/base/ascii_case.h"
#include "app/attributes/attributes_start.h"
#include "app/commands/checksum_menus.h"
#include "app/commands/branch_commands.h"
#include "app/commands/checksum_start.h"
#include "app/commands/git_config_command.h"
#include "app/commands/git_tool_command.h"
#include "app/commands/long_files_command.h"
#include "app/attributes/flags_start.h"
#include "app/commands/commands_list.h"
#include "app/commands/repository_places.h"
#include "app/commands/file_op_prompts.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/join_dialog.h"
#include "app/commands/open_item_command.h"
#include "app/commands/panel_moves.h"
#include "app/commands/properties_command.h"
#include "app/commands/user_menu_commands.h"
#include "app/commands/undo_command.h"
#include "app/commands/view_or_edit.h"
#include "app/find/find_dialog.h"
#include "app/guide/first_run_guide.h"
#include "app/help/features_overlay.h"
#include "app/help/keys_help.h"
#include "app/jobs/jobs.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/archive/disk_image_hint.h"
#include "core/config/archive_config.h"
#include "core/platform/program_folders.h"
#include "core/config/key_display.h"
#include "core/fs/file_kinds.h"
#include "core/fs/split_parts.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/ui/action_label.h"
#include "core/places/place_refusals.h"

namespace quendral {

namespace {

void desktop_only(App& app, Action action) {
  app.input().status_line = tr("tui.gui_only", {{"action", action_label(action)}});
}

// The file under the cursor, or none (no entry, "..", or a folder).
const PanelEntry* cursor_file(const App& app) {
  const PanelEntry* e = app.panels().active_panel().current();
  if (!e || e->is_dir || e->is_parent_row()) return nullptr;
  return e;
}

std::string lower(std::string s) {
  lower_ascii_in_place(s);
  return s;
}

bool has_ending(std::string_view name, std::initializer_list<std::string_view> endings) {
  std::string l = lower(std::string(name));
  for (auto e : endings)
    if (l.size() > e.size() && l.compare(l.size() - e.size(), e.size(), e) == 0) return true;
  return false;
}

bool is_game_file(std::string_view name) {
  return has_ending(name, {".pgn", ".pdn", ".kif", ".kifu", ".csa", ".pbn", ".epd", ".fen", ".sgf", ".bin"});
}

// name.001, name.002...: a part of a split file.
bool is_split_part(std::string_view path) { return split_part_number(std::filesystem::path(path)).has_value(); }

// The file under the cursor when it fits the action, else none and the
// refusal on the status line.
const PanelEntry* needs_file(App& app, bool (*fits)(std::string_view), const char* refusal) {
  const PanelEntry* e = cursor_file(app);
  if (!e || !fits(e->path())) {
    app.input().status_line = tr(refusal);
    return nullptr;
  }
  return e;
}

// `disk_images`: the setting goes on, in config.toml and in the running
// program, and the status line tells how to look into an image now.
void disk_images_command(App& app) {
  std::optional<std::filesystem::path> config = config_file_path();
  if (!config) {
    app.input().status_line = tr("err.no_config_folder");
    return;
  }
  if (std::optional<std::string> failed = apply_config_change(app, *config, {{"disk_images", ConfigValue::boolean(true)}})) {
    app.input().status_line = *failed;
    return;
  }
  const KeyTable& keys = app.looks().config.keys;
  auto key = [&](Action a) { return display_key_of_action(keys, a).value_or(""); };
  app.input().status_line = render(disk_image_next_steps(disk_images_enabled(), key(Action::Open),
                                                         key(Action::Settings), key(Action::ActionMenu)));
}

}  // namespace

void not_here_yet(App& app, Action action) {
  app.input().status_line = tr("tui.not_yet", {{"action", action_label(action)}});
}

bool is_writing_action(Action action) {
  return action == Action::Move || action == Action::Rename || action == Action::Delete ||
         action == Action::NewFolder || action == Action::DeleteForever;
}

void quit_command(App& app) {
  if (app.session().quit_requested && app.jobs().writing_running()) {
    app.jobs().drop_writing();
    return;
  }
  app.session().quit_requested = true;
  app.jobs().stop_writing();
  if (!app.jobs().writing_running()) return;
  app.input().status_line =
      tr("status.quit_job", {{"key", display_key_of_action(app.looks().config.keys, Action::Quit).value_or("")}});
}

void run_action(App& app, Action action) {
  if (is_writing_action(action)) {
    if (auto key = archive_refusal_key(app.panels().active_panel().path)) {
      app.input().status_line = tr(*key);
      return;
    }
  }
  if (is_desktop_only(action) || static_cast<std::size_t>(action) >= kActionCount) {
    desktop_only(app, action);
    return;
  }
  switch (action) {
    case Action::Up:
    case Action::Down:
    case Action::PageUp:
    case Action::PageDown:
    case Action::Home:
    case Action::End: move_cursor(app.panels(), action); return;
    case Action::Open:
      if (auto list = open_item(app)) start_checksum_check(app, *list);
      return;
    case Action::Parent: go_parent(app); return;
    case Action::SwitchPanel: switch_panel(app.panels()); return;
    case Action::ToggleHidden: toggle_hidden(app); return;
    case Action::Refresh: refresh_panels(app); return;
    case Action::SameDir: same_dir(app); return;
    case Action::SwapPanels: swap_panels(app.panels()); return;
    case Action::TogglePanels: toggle_panels(app); return;
    case Action::SortName: sort_panel(app.panels(), SortKey::Name); return;
    case Action::SortExt: sort_panel(app.panels(), SortKey::Extension); return;
    case Action::SortTime: sort_panel(app.panels(), SortKey::Time); return;
    case Action::SortSize: sort_panel(app.panels(), SortKey::Size); return;
    case Action::FolderSizes: measure_folder_sizes(app); return;
    case Action::Mark: mark_and_down(app.panels()); return;
    case Action::MarkAll: mark_all(app.panels()); return;
    case Action::MarkGroup: open_mark_group_prompt(app, true); return;
    case Action::UnmarkGroup: open_mark_group_prompt(app, false); return;
    case Action::InvertMarks: invert_marks(app.panels()); return;
    case Action::Copy: copy_command(app); return;
    case Action::Move: move_command(app); return;
    case Action::Rename: rename_command(app); return;
    case Action::NewFolder: new_folder_command(app); return;
    case Action::Extract: extract_command(app); return;
    case Action::Pack: pack_command(app); return;
    case Action::View:
    case Action::Edit:
    case Action::EditHere: view_or_edit_item(app, action); return;
    case Action::Delete: delete_command(app, false); return;
    case Action::DeleteForever: delete_command(app, true); return;
    case Action::CopyPath: copy_path_to_command_line(app); return;
    case Action::Help: app.screens().modal.emplace(modal::KeysHelp{0}); return;
    case Action::Features: open_features_overlay(app, "", nullptr); return;
    case Action::Menu: open_command_list(app); return;
    case Action::ActionMenu: open_action_menu(app); return;
    case Action::Quit: quit_command(app); return;
    case Action::Undo: run_undo(app); return;
    case Action::Attrs: start_attributes(app); return;
    case Action::Properties: properties_command(app); return;
    case Action::UserMenu: open_user_menu_here(app); return;
    case Action::Chess:
      if (needs_file(app, is_game_file, "chess.not_chess")) not_here_yet(app, action);
      return;
    case Action::MakeChecksums: make_checksums_command(app); return;
    case Action::SplitFile: split_file_command(app); return;
    case Action::JoinParts:
      if (const PanelEntry* e = needs_file(app, is_split_part, "split.not_first")) split_join_dialog(app, e->path());
      return;
    case Action::VerifyChecksums:
      if (const PanelEntry* e = needs_file(app, is_checksum_list, "sums.no_list")) start_checksum_check(app, e->path());
      return;
    case Action::History: history_command(app, vcs::HistoryScope::Branch); return;
    case Action::HistoryAll: history_command(app, vcs::HistoryScope::All); return;
    case Action::HistoryUpstream: history_command(app, vcs::HistoryScope::Upstream); return;
    case Action::Branches: branches_command(app, vcs::HistoryPlace::Branches); return;
    case Action::Worktrees: branches_command(app, vcs::HistoryPlace::Worktrees); return;
    case Action::SwitchBranch: switch_branch_command(app); return;
    case Action::NewBranch: new_branch_command(app); return;
    case Action::GitConfig: git_config_command(app); return;
    case Action::GitTool: open_git_tool(app); return;
    case Action::Snapshots: snapshots_command(app); return;
    case Action::Package: package_command(app); return;
    case Action::Flags: flags_command(app); return;
    case Action::DiskImages: disk_images_command(app); return;
    case Action::LongFiles: long_files_command(app); return;
    case Action::Search: open_find_dialog(app, QueryKind::All); return;
    case Action::SearchText: open_find_dialog(app, QueryKind::InFiles); return;
    case Action::Ask: open_find_dialog(app, QueryKind::Ask); return;
    default: not_here_yet(app, action); return;
  }
}

}  // namespace quendral
