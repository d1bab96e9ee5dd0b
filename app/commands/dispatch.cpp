#include "app/commands/dispatch.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/panel_listing.h"

namespace quendral {

namespace {

// Rows a page move covers when the panel has not been drawn yet.
constexpr std::size_t kDefaultPageRows = 10;

void move_cursor(Panel& panel, long long delta) {
  if (panel.entries.empty()) {
    panel.cursor = 0;
    return;
  }
  long long last = static_cast<long long>(panel.entries.size()) - 1;
  long long next = std::clamp(static_cast<long long>(panel.cursor) + delta, 0LL, last);
  panel.cursor = static_cast<std::size_t>(next);
}

std::size_t page_rows(const Panel& panel) {
  return panel.shown_rows > 1 ? panel.shown_rows - 1 : kDefaultPageRows;
}

}  // namespace

void change_panel_folder(App& app, unsigned side, const std::filesystem::path& folder) {
  Panel& panel = app.panels[side];
  std::filesystem::path old = panel.path;
  std::optional<std::string> select;
  if (path_starts_with(old, folder) && !same_place(old, folder)) {
    auto it = old.begin();
    for (auto f = folder.begin(); f != folder.end() && it != old.end(); ++f)
      if (!f->empty()) ++it;
    while (it != old.end() && it->empty()) ++it;
    if (it != old.end()) select = it->string();
  }
  panel.path = folder;
  panel.marks.clear();
  panel.marked_size = 0;
  panel.folder_sizes.clear();
  panel.entries.clear();
  panel.cursor = 0;
  panel.first_shown = 0;
  panel.vcs.reset();
  panel.repo_info.reset();
  panel.zfs.reset();
  panel.package.reset();
  panel.vcs_status_line.reset();
  load_panel_listing(app, side, select);
}

namespace {

void open_under_cursor(App& app) {
  const PanelEntry* entry = app.active_panel().current();
  if (!entry || !entry->is_dir) return;
  std::error_code ec;
  std::filesystem::path target = entry->path;
  if (entry->is_parent_row()) target = parent_folder(app.active_panel().path);
  if (target.empty()) return;
  change_panel_folder(app, app.active, target);
}

void quit(App& app) {
  if (app.quit_requested && app.writing_job_running()) {
    app.drop_writing_jobs();
    return;
  }
  app.quit_requested = true;
  app.stop_writing_jobs();
}

}  // namespace

void run_action(App& app, Action action) {
  Panel& panel = app.active_panel();
  switch (action) {
    case Action::Quit: quit(app); break;
    case Action::Up: move_cursor(panel, -1); break;
    case Action::Down: move_cursor(panel, 1); break;
    case Action::PageUp: move_cursor(panel, -static_cast<long long>(page_rows(panel))); break;
    case Action::PageDown: move_cursor(panel, static_cast<long long>(page_rows(panel))); break;
    case Action::Home: panel.cursor = 0; break;
    case Action::End: panel.cursor = panel.entries.empty() ? 0 : panel.entries.size() - 1; break;
    case Action::SwitchPanel: app.active = 1 - app.active; break;
    case Action::Open: open_under_cursor(app); break;
    case Action::TogglePanels: app.terminal_request = ShowShellScreen{}; break;
    case Action::Refresh:
      load_panel_listing(app, 0, std::nullopt);
      load_panel_listing(app, 1, std::nullopt);
      break;
    case Action::Parent: {
      std::filesystem::path up = parent_folder(panel.path);
      if (!up.empty()) change_panel_folder(app, app.active, up);
      break;
    }
    default: break;
  }
}

void dispatch_modal_key(App& app, const KeyChord& chord) {
  const bool plain = !chord.ctrl && !chord.alt && !chord.shift;
  if (plain && (chord.key.kind == ChordKey::Kind::Esc || chord.key.kind == ChordKey::Kind::Enter)) {
    app.modal.reset();
    return;
  }
  auto it = app.key_map.find(chord);
  if (it != app.key_map.end() && it->second == Action::Quit) quit(app);
}

}  // namespace quendral
