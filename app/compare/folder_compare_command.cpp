/*
 * Carries out the folder compare command: without a compare it starts one by size and date,
 * otherwise it opens a menu of things to do with it. The state is shared through each panel's
 * `compare`, which holds the side, the filter flag and the comparison itself. Menu actions look
 * the compare up again when chosen, since it may have ended while the menu was open, and most
 * report through the status line.
 */
#include "app/compare/folder_compare_command.h"

#include <string>
#include <utility>

#include "app/commands/panel_moves.h"
#include "app/compare/folder_compare_run.h"
#include "app/compare/sync_dialog.h"
#include "app/dialogs/menu.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/compare/folder_compare.h"
#include "core/compare/sync_plan.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

// Marks, in each panel, the entries that the other side lacks or has older
// or otherwise: only here, newer here, different. Entries marked already
// stay so and are not counted. A copy puts nothing over an entry of the
// other side, so the status line tells apart those it copies and those on
// both sides, which making one side like the other replaces.
void mark_differences(App& app) {
  // `on_both` counts a part of `marked`, not further entries. Two files only on the left and one
  // that differs give three marks in the left panel and one in the right: 4 marked, 2 of them on
  // both sides.
  std::uint64_t marked = 0;
  std::uint64_t on_both = 0;
  for (Panel& panel : app.panels()) {
    if (!panel.compare || !panel.compare->comparison) continue;
    const FolderCompare& compare = *panel.compare->comparison;
    const unsigned side = panel.compare->side;
    for (std::size_t i = 0; i < panel.entries.size(); ++i) {
      const PanelEntry& e = panel.entries[i];
      // Marking goes through a toggle, so an entry marked already would lose its mark without this
      // check.
      if (e.is_parent_row() || panel.is_marked(e)) continue;
      const std::optional<FolderEntryState> state = folder_compare_mark(compare, side, e.path());
      if (!state) continue;
      // The state is turned to the panel's own side, so "left" in these cases means "here" and the
      // same cases serve both panels.
      switch (state_seen_from(*state, side)) {
        case FolderEntryState::NewerLeft:
        case FolderEntryState::Different: ++on_both; [[fallthrough]];
        case FolderEntryState::OnlyLeft:
          toggle_mark(panel, i);
          ++marked;
          break;
        default: break;
      }
    }
  }
  const std::string n = std::to_string(marked);
  if (on_both == 0) {
    app.input().status_line = tr_plural("compare.marked", marked, {{"n", n}});
    return;
  }
  // An action without a key of its own leaves the key in the message empty.
  const std::string key = display_key_of_action(app.looks().config.keys, Action::CompareFolders).value_or("");
  app.input().status_line =
      tr_plural("compare.marked_on_both", on_both, {{"marked", n}, {"key", key}});
}

// The flag is flipped in both panels together, which is why other code here reads it from the
// first panel alone. The lists follow only after the relisting.
void flip_differences_only(App& app) {
  for (Panel& panel : app.panels())
    if (panel.compare) panel.compare->differences_only = !panel.compare->differences_only;
  relist_compared_panels(app);
  if (FolderCompare* compare = panels_folder_compare(app))
    if (std::optional<std::string> text = compare_final_text(*compare)) app.input().status_line = std::move(text);
}

void stop_comparing(App& app) {
  FolderCompare* compare = panels_folder_compare(app);
  if (!compare) return;
  // The stop is requested before the panels let go of the compare, as `compare` must not be used
  // after the resets below.
  compare->stop.request();
  // Read before the reset clears it. Panels that were not filtered show all their entries already
  // and need no relisting.
  const bool filtered = app.panels()[0].compare->differences_only;
  for (Panel& panel : app.panels()) panel.compare.reset();
  if (filtered) relist_compared_panels(app);
  app.input().status_line = tr("compare.stopped_comparing");
}

// Makes one compared folder like the other: the compared folders as the
// compare began, not what the panels show now.
void make_like(App& app, bool right_like_left) {
  FolderCompare* compare = panels_folder_compare(app);
  if (!compare) return;
  const std::filesystem::path& from = right_like_left ? compare->left_root : compare->right_root;
  const std::filesystem::path& to = right_like_left ? compare->right_root : compare->left_root;
  // A pair that may not be synchronized ends here with its reason in the status line, before a
  // dialog opens.
  if (std::optional<Message> refusal = check_sync_pair(from, to)) {
    app.input().status_line = render(*refusal);
    return;
  }
  open_sync_dialog(app, from, to, compare->by_content);
}

void open_compare_menu(App& app, const FolderCompare& compare, bool differences_only) {
  modal::Menu menu;
  menu.title = action_label(Action::CompareFolders);
  menu.feature = "compare_folders";
  menu.hot_keys = true;
  auto row = [&menu](std::string label, std::function<void(App&)> choose) {
    modal::MenuEntry entry;
    // The number is taken before the entry is added, so the first row gets "1" and the sixth "6".
    // The order of the calls below therefore sets the hot keys.
    entry.key = std::to_string(menu.entries.size() + 1);
    entry.label = std::move(label);
    entry.on_choose = std::move(choose);
    menu.entries.push_back(std::move(entry));
  };
  // Copied because the row's action runs later, when the reference to the compare may no longer
  // hold.
  const bool by_content = compare.by_content;
  row(tr("compare.mark_differences"), mark_differences);
  row(tr(differences_only ? "compare.show_all" : "compare.differences_only"), flip_differences_only);
  row(tr(by_content ? "compare.by_size_date" : "compare.by_content"),
      [by_content](App& app) { start_folder_compare(app, !by_content); });
  row(tr("compare.stop_comparing"), stop_comparing);
  row(tr("compare.make_right"), [](App& app) { make_like(app, true); });
  row(tr("compare.make_left"), [](App& app) { make_like(app, false); });
  app.screens().modal.emplace(std::move(menu));
}

}  // namespace

void compare_folders_command(App& app) {
  const FolderCompare* compare = panels_folder_compare(app);
  if (!compare) {
    start_folder_compare(app, false);
    return;
  }
  open_compare_menu(app, *compare, app.panels()[0].compare->differences_only);
}

}  // namespace quendral
