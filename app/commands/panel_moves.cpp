#include "app/commands/panel_moves.h"

#include "app/shell/open_item.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "app/dialogs/prompt.h"
#include "core/places/place_refusals.h"
#include "app/shell/app.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "core/i18n/tr.h"
#include "core/index/quick_search.h"
#include "core/places/archive_place.h"
#include "core/text/quoting.h"
#include "core/text/unicode_case.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

std::size_t last_index(const Panel& p) { return p.entries.empty() ? 0 : p.entries.size() - 1; }

std::size_t clamp_index(long long wanted, const Panel& p) {
  if (wanted < 0) return 0;
  auto last = static_cast<long long>(last_index(p));
  return static_cast<std::size_t>(std::min(wanted, last));
}

std::uint64_t mark_size(const Panel& p, const PanelEntry& e) {
  if (!e.is_dir) return e.size;
  auto it = p.folder_sizes.find(e.path());
  return it == p.folder_sizes.end() ? 0 : it->second;
}

}  // namespace

void move_cursor(Panels& panels, Action action) {
  Panel& p = panels.active_panel();
  auto cur = static_cast<long long>(p.cursor);
  auto step = static_cast<long long>(p.shown_rows > 2 ? p.shown_rows - 1 : 1);
  long long wanted = cur;
  switch (action) {
    case Action::Up: wanted = cur - 1; break;
    case Action::Down: wanted = cur + 1; break;
    case Action::PageUp: wanted = cur - step; break;
    case Action::PageDown: wanted = cur + step; break;
    case Action::Home: wanted = 0; break;
    case Action::End: wanted = static_cast<long long>(last_index(p)); break;
    default: return;
  }
  p.cursor = clamp_index(wanted, p);
}

void go_parent(App& app) {
  Panel& p = app.panels().active_panel();
  std::filesystem::path target;
  if (!p.entries.empty() && p.entries.front().is_parent_row())
    target = p.entries.front().path();
  else
    target = parent_folder(p.path);
  if (target.empty()) return;
  change_panel_folder(app, app.panels().active, target);
}

void switch_panel(Panels& panels) { panels.active = 1 - panels.active; }

void swap_panels(Panels& panels) {
  std::swap(panels[0], panels[1]);
  panels.active = 1 - panels.active;
}

void same_dir(App& app) { change_panel_folder(app, 1 - app.panels().active, app.panels().active_panel().path); }

void toggle_panels(App& app) { app.input().terminal_request = ShowShellScreen{}; }

void reload_panels(App& app) {
  load_panel_listing(app, 0, std::nullopt);
  load_panel_listing(app, 1, std::nullopt);
}

void toggle_hidden(App& app) {
  app.panels().show_hidden = !app.panels().show_hidden;
  reload_panels(app);
}

namespace {

// Forgets the sizes the panel of `side` shows of its sub-folders, here and
// in the folder-size service, so that the next walk measures them afresh;
// whether it showed any.
bool forget_shown_folder_sizes(App& app, unsigned side) {
  Panels& panels = app.panels();
  Panel& p = panels[side];
  if (archive_place_of(p.path)) return false;
  std::vector<std::filesystem::path> folders;
  for (const PanelEntry& e : p.entries)
    if (e.is_dir && !e.is_parent_row()) folders.emplace_back(e.path());
  helper::note_folders_changed(*panels.folder_sizes, std::make_shared<const TouchedPaths>(folders));
  const bool had_sizes = !p.folder_sizes.empty();
  p.folder_sizes.clear();
  recount_marked_size(p);
  return had_sizes;
}

}  // namespace

void refresh_panels(App& app) {
  // The folders' sizes are measured again with the listing: a folder
  // filled since the last look shows its size now.
  std::array<bool, 2> had_sizes{};
  for (unsigned side = 0; side < 2; ++side) had_sizes[side] = forget_shown_folder_sizes(app, side);
  reload_panels(app);
  // With sizes off, sizes asked for by hand are measured again as well.
  if (!app.looks().config.folder_sizes)
    for (unsigned side = 0; side < 2; ++side)
      if (had_sizes[side]) start_folder_sizes(app, side, true);
  app.input().status_line = tr("status.refreshed");
}

void sort_panel(Panels& panels, SortKey key) {
  Panel& p = panels.active_panel();
  if (p.sort_key == key) {
    p.sort_reversed = !p.sort_reversed;
  } else {
    p.sort_reversed = false;
    p.sort_key = key;
  }
  resort_keep_cursor(p);
}

void measure_folder_sizes(App& app) {
  Panels& panels = app.panels();
  if (archive_place_of(panels.active_panel().path)) return;
  forget_shown_folder_sizes(app, panels.active);
  // Measured now, whether or not the setting measures on every listing.
  start_folder_sizes(app, panels.active, true);
  app.input().status_line = tr("status.measuring_sizes");
}

void toggle_mark(Panel& panel, std::size_t index) {
  if (index >= panel.entries.size()) return;
  const PanelEntry& e = panel.entries[index];
  if (e.is_parent_row()) return;
  std::uint64_t size = mark_size(panel, e);
  if (panel.marks.erase(e.path())) {
    panel.marked_size = panel.marked_size >= size ? panel.marked_size - size : 0;
  } else {
    panel.marks.insert(e.path());
    panel.marked_size += size;
  }
}

void mark_and_down(Panels& panels) {
  toggle_mark(panels.active_panel(), panels.active_panel().cursor);
  move_cursor(panels, Action::Down);
}

namespace {

// The paths given join the marks, sorted first: a set takes sorted paths
// one after the other at its end, where tens of thousands put in one by
// one took a search each (a frozen screen on a large folder).
void add_marks(Panel& p, std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  p.marks.insert(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
}

}  // namespace

void mark_all(Panels& panels) {
  Panel& p = panels.active_panel();
  std::vector<std::string> added;
  added.reserve(p.entries.size());
  for (const PanelEntry& e : p.entries) {
    if (e.is_parent_row()) continue;
    std::string path = e.path();
    if (!p.marks.empty() && p.marks.count(path)) continue;
    p.marked_size += mark_size(p, e);
    added.push_back(std::move(path));
  }
  add_marks(p, std::move(added));
}

void invert_marks(Panels& panels) {
  Panel& p = panels.active_panel();
  std::vector<std::string> added;
  for (const PanelEntry& e : p.entries) {
    if (e.is_dir || e.is_parent_row()) continue;
    std::string path = e.path();
    const std::uint64_t size = mark_size(p, e);
    if (p.marks.erase(path)) {
      p.marked_size = p.marked_size >= size ? p.marked_size - size : 0;
    } else {
      p.marked_size += size;
      added.push_back(std::move(path));
    }
  }
  add_marks(p, std::move(added));
}

namespace {

// Lower case the same in every language, so that a typed "*.INI" marks
// "setup.ini" also where the language maps "I" to a dotless i.
std::u32string lower_points(const std::string& text) { return to_code_points(lower_case(text)); }

// Whether a lower-cased name matches a lower-cased pattern with * and ?, by characters.
bool glob_matches(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0, n = 0, star = std::u32string_view::npos, mark = 0;
  while (n < name.size()) {
    // A star is a star even where the name holds one at that place.
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// The patterns typed (parted by spaces, commas or semicolons) mark or
// unmark the files of the active panel whose names match one of them.
void answer_mark_group(App& app, bool mark, const std::string& text) {
  std::u32string lowered = lower_points(text);
  std::vector<std::u32string> patterns;
  std::u32string piece;
  for (char32_t c : lowered) {
    if (c == U' ' || c == U';' || c == U',') {
      if (!piece.empty()) patterns.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) patterns.push_back(piece);
  Panel& panel = app.panels().active_panel();
  for (const PanelEntry& e : panel.entries) {
    if (e.is_dir || e.is_parent_row()) continue;
    std::u32string name = lower_points(to_valid_utf8(e.name));
    bool hit = false;
    for (const auto& p : patterns)
      if (glob_matches(p, name)) {
        hit = true;
        break;
      }
    if (!hit) continue;
    if (mark)
      panel.marks.insert(e.path());
    else
      panel.marks.erase(e.path());
  }
  recount_marked_size(panel);
}

}  // namespace

void open_mark_group_prompt(App& app, bool mark) {
  modal::Prompt prompt{tr(mark ? "app.mark_files" : "app.unmark_files"), tr("tui.files_matching"), "*",
                       [mark](App& app, const std::string& text) { answer_mark_group(app, mark, text); }};
  prompt.verb = tr(mark ? "verb.mark" : "verb.unmark");
  prompt.feature = "marking";
  open_modal_prompt(app, std::move(prompt));
}

void recount_marked_size(Panel& panel) {
  std::uint64_t total = 0;
  for (const PanelEntry& e : panel.entries)
    if (panel.marks.count(e.path())) total += mark_size(panel, e);
  panel.marked_size = total;
}

void jump_to_quick_search(App& app) {
  Panel& p = app.panels().active_panel();
  const auto found = find_name_prefix(
      p.entries.size(), [&](std::size_t i) -> std::string_view { return p.entries[i].name; },
      app.input().quick_search.value_or(""));
  if (found) p.cursor = *found;
}

void copy_path_to_command_line(App& app) {
  const PanelEntry* e = app.panels().active_panel().current();
  if (!e || e->is_parent_row()) return;
  // The line runs in the user's own shell, which reads the quoting back.
  const char* shell = std::getenv("SHELL");
  std::string_view shell_path = shell != nullptr ? std::string_view(shell) : std::string_view();
  if (first_invalid_utf8(shell_path) != std::string_view::npos) shell_path = {};
  std::string quoted = quote_for_user_shell(shell_path, e->path());
  if (!app.input().command_line.empty() && app.input().command_line.back() != ' ') app.input().command_line += ' ';
  app.input().command_line += quoted;
  app.input().command_line += ' ';
}

}  // namespace quendral
