/*
 * Turns an action into a call of its handler. A fixed table of rows is spread into an array
 * indexed by the action's number, which add_action_handler can change while the program runs.
 * run_action is the way in: it checks the number, the archive refusal and what is missing, in that
 * order, and then calls the handler or explains on the status line why nothing ran. Quitting is
 * handled here too, because it has to deal with running writing jobs.
 */
#include "app/commands/dispatch.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "app/commands/branch_commands.h"
#include "app/commands/checksum_menus.h"
#include "app/commands/checksum_start.h"
#include "app/commands/ebook_commands.h"
#include "app/commands/export_commands.h"
#include "app/commands/commands_list.h"
#include "app/commands/file_op_prompts.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/git_tool_command.h"
#include "app/commands/long_files_command.h"
#include "app/commands/media_commands.h"
#include "app/commands/open_item_command.h"
#include "app/commands/panel_moves.h"
#include "app/commands/properties_command.h"
#include "app/commands/repository_places.h"
#include "app/commands/screen_actions.h"
#include "app/commands/searchable_commands.h"
#include "app/commands/setting_change_command.h"
#include "app/commands/transcribe_command.h"
#include "app/commands/undo_command.h"
#include "app/commands/user_menu_commands.h"
#include "app/commands/view_or_edit.h"
#include "app/shell/jobs.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/commands/goto_places.h"
#include "app/shell/action_label.h"
#include "core/config/key_display.h"
#include "core/i18n/tr.h"
#include "core/places/place_refusals.h"

namespace quendral {

namespace {

using A = Action;

// When open_item returns a checksum list, the item is not finished with and the check of that list
// starts here; an empty result needs no further step.
void open_command(App& app) {
  if (auto list = open_item(app)) start_checksum_check(app, *list);
}

// One pair of the table. Handlers take only the App, so an action that shares a function with
// others fixes the extra argument in a lambda: Delete and DeleteForever both call delete_command,
// with false and true.
struct HandlerRow {
  Action action;
  ActionHandler handler;
};

// The table from action to handler; each handler lives with its feature.
// An action this build does not carry out has no row. The actions that
// open a screen above the commands are added by the screen's folder at
// start (screen_actions.h).
constexpr HandlerRow kHandlerRows[] = {
    {A::Open, open_command},
    {A::Up, [](App& app) { move_cursor(app.panels(), A::Up); }},
    {A::Down, [](App& app) { move_cursor(app.panels(), A::Down); }},
    {A::Parent, go_parent},
    {A::PageUp, [](App& app) { move_cursor(app.panels(), A::PageUp); }},
    {A::PageDown, [](App& app) { move_cursor(app.panels(), A::PageDown); }},
    {A::Home, [](App& app) { move_cursor(app.panels(), A::Home); }},
    {A::End, [](App& app) { move_cursor(app.panels(), A::End); }},
    {A::SwitchPanel, [](App& app) { switch_panel(app.panels()); }},
    {A::ToggleHidden, toggle_hidden},
    {A::Refresh, refresh_panels},
    {A::SameDir, same_dir},
    {A::SwapPanels, [](App& app) { swap_panels(app.panels()); }},
    {A::TogglePanels, toggle_panels},
    {A::SortName, [](App& app) { sort_panel(app.panels(), SortKey::Name); }},
    {A::SortExt, [](App& app) { sort_panel(app.panels(), SortKey::Extension); }},
    {A::SortTime, [](App& app) { sort_panel(app.panels(), SortKey::Time); }},
    {A::SortSize, [](App& app) { sort_panel(app.panels(), SortKey::Size); }},
    {A::FolderSizes, measure_folder_sizes},
    {A::Mark, [](App& app) { mark_and_down(app.panels()); }},
    {A::MarkAll, [](App& app) { mark_all(app.panels()); }},
    {A::MarkGroup, [](App& app) { open_mark_group_prompt(app, true); }},
    {A::UnmarkGroup, [](App& app) { open_mark_group_prompt(app, false); }},
    {A::InvertMarks, [](App& app) { invert_marks(app.panels()); }},
    {A::ActionMenu, [](App& app) { open_action_menu(app); }},
    {A::Copy, copy_command},
    {A::Move, move_command},
    {A::Rename, rename_command},
    {A::Delete, [](App& app) { delete_command(app, false); }},
    {A::Undo, run_undo},
    {A::NewFolder, new_folder_command},
    {A::DeleteForever, [](App& app) { delete_command(app, true); }},
    {A::Properties, properties_command},
    {A::Snapshots, snapshots_command},
    {A::Package, package_command},
    {A::Extract, extract_command},
    {A::Pack, pack_command},
    {A::DiskImages, disk_images_command},
    {A::MakeChecksums, make_checksums_command},
    {A::VerifyChecksums, verify_checksums_command},
    {A::SplitFile, split_file_command},
    {A::JoinParts, join_parts_command},
    {A::DrawioExport, drawio_export_command},
    {A::AdocPdf, adoc_pdf_command},
    {A::SearchablePdf, searchable_pdf_command},
    {A::ConvertEbook, convert_ebook_command},
    {A::ConvertMedia, [](App& app) { media_command(app, 0); }},
    {A::EditPictures, [](App& app) { media_command(app, 1); }},
    {A::ConvertGeodata, [](App& app) { media_command(app, 2); }},
    {A::ExportModel, [](App& app) { media_command(app, 3); }},
    {A::ExportKicad, [](App& app) { media_command(app, 4); }},
    {A::LongFiles, long_files_command},
    {A::Transcribe, transcribe_command},
    {A::History, [](App& app) { history_command(app, vcs::HistoryScope::Branch); }},
    {A::HistoryAll, [](App& app) { history_command(app, vcs::HistoryScope::All); }},
    {A::HistoryUpstream, [](App& app) { history_command(app, vcs::HistoryScope::Upstream); }},
    {A::Branches, [](App& app) { branches_command(app, vcs::HistoryPlace::Branches); }},
    {A::SwitchBranch, switch_branch_command},
    {A::Worktrees, [](App& app) { branches_command(app, vcs::HistoryPlace::Worktrees); }},
    {A::NewBranch, new_branch_command},
    {A::GitTool, open_git_tool},
    {A::View, [](App& app) { view_or_edit_item(app, A::View); }},
    {A::Edit, [](App& app) { view_or_edit_item(app, A::Edit); }},
    {A::EditHere, [](App& app) { view_or_edit_item(app, A::EditHere); }},
    {A::CopyPath, copy_path_to_command_line},
    {A::GotoLeft, [](App& app) { goto_places(app, 0); }},
    {A::GotoRight, [](App& app) { goto_places(app, 1); }},
    {A::UserMenu, open_user_menu_here},
    {A::Menu, open_command_list},
    {A::Quit, quit_command},
};

// The array starts with null handlers, so an action without a row stays null and run_action can
// tell. The index is not checked here, so a row's action must be below kActionCount; of two rows
// for one action, the later wins.
constexpr std::array<ActionHandler, kActionCount> make_handlers() {
  std::array<ActionHandler, kActionCount> out{};
  for (const HandlerRow& row : kHandlerRows) out[static_cast<std::size_t>(row.action)] = row.handler;
  return out;
}

// The table is built on the first call, so a handler can be added however early in the start that
// happens. It is returned by reference because add_action_handler writes into it.
std::array<ActionHandler, kActionCount>& handlers() {
  static std::array<ActionHandler, kActionCount> table = make_handlers();
  return table;
}

}  // namespace

// Null means either a number outside the table or an action that has no handler; callers must test
// for it before calling.
ActionHandler action_handler(Action action) {
  const auto i = static_cast<std::size_t>(action);
  return i < kActionCount ? handlers()[i] : nullptr;
}

// Replaces whatever handler the action had, including one from the fixed rows, so the last caller
// wins. A number outside the table is ignored without a message.
void add_action_handler(Action action, ActionHandler handler) {
  const auto i = static_cast<std::size_t>(action);
  if (i < kActionCount) handlers()[i] = handler;
}

void not_here_yet(App& app, Action action) {
  app.input().status_line = tr("tui.not_yet", {{"action", action_label(action)}});
}

void answer_unavailable(App& app, Action action, ActionMissing why) {
  // There is no default case, so a value added to ActionMissing needs a case of its own here, or
  // the user's key press would go without an answer.
  switch (why) {
    case ActionMissing::NotBuilt: not_here_yet(app, action); return;
    case ActionMissing::DesktopOnly:
      app.input().status_line = tr("tui.gui_only", {{"action", action_label(action)}});
      return;
    case ActionMissing::Tool:
      app.input().status_line =
          tr("tui.needs_tool", {{"action", action_label(action)}, {"tool", std::string(action_tool(action))}});
      return;
  }
}

// The actions run_action refuses in a panel whose place has an archive refusal. Copy is not among
// them, so it reaches its own handler there.
bool is_writing_action(Action action) {
  return action == Action::Move || action == Action::Rename || action == Action::Delete ||
         action == Action::NewFolder || action == Action::DeleteForever;
}

void quit_command(App& app) {
  // This test comes before the flag is set, so a first request can't drop a job at once. The first
  // call sets the flag and asks writing jobs to stop; if one is still running, the status line
  // names the key to press again. A second call while it runs lands here and drops it.
  if (app.session().quit_requested && app.jobs().writing_running()) {
    app.jobs().drop_writing();
    return;
  }
  app.session().quit_requested = true;
  app.jobs().stop_writing();
  if (!app.jobs().writing_running()) return;
  // If quit has no key, the message is shown with an empty one.
  app.input().status_line =
      tr("status.quit_job", {{"key", display_key_of_action(app.looks().config.keys, Action::Quit).value_or("")}});
}

void run_action(App& app, Action action) {
  // Actions numbered from kActionCount up have no place in the table and are answered as
  // desktop-only, before anything uses the number as an index.
  if (static_cast<std::size_t>(action) >= kActionCount) {
    answer_unavailable(app, action, ActionMissing::DesktopOnly);
    return;
  }
  // Asked before the check for missing tools, so that in such a folder the user reads about the
  // place and not about a tool that would not help there.
  if (is_writing_action(action)) {
    if (auto key = archive_refusal_key(app.panels().active_panel().path)) {
      app.input().status_line = tr(*key);
      return;
    }
  }
  // Looked up before the check below, which depends on it. A NotBuilt action with a handler goes
  // on to that handler, and one without is answered as not here yet. An action that lacks its tool
  // is refused even though it has a handler.
  const ActionHandler handler = action_handler(action);
  // A handler of an action not built yet only refuses what it could never
  // take, and then says that it is not here yet.
  if (std::optional<ActionMissing> why = app.looks().actions.missing(action);
      why && !(*why == ActionMissing::NotBuilt && handler)) {
    answer_unavailable(app, action, *why);
    return;
  }
  // Reached when nothing is reported missing and yet no handler was set, for example because no
  // folder added one at start; calling the null pointer would crash.
  if (!handler) {
    not_here_yet(app, action);
    return;
  }
  handler(app);
}

}  // namespace quendral
