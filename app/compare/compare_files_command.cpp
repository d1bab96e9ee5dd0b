/*
 * Picks two files and opens the compare view on them. Exactly two marked files in the active panel
 * win; otherwise the cursor of each panel gives one. Both must then pass the on-disk check, and a
 * failure leaves only a message on the status line.
 */
#include "app/compare/compare_files_command.h"

#include <optional>
#include <vector>

#include "app/compare/compare_view.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panel.h"
#include "app/shell/panels.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "core/vcs/git_place.h"

namespace quendral {
namespace {

// Gives nothing without an entry, on a folder or on the parent row; the caller then asks for two
// files.
std::optional<std::filesystem::path> cursor_file(const Panel& panel) {
  const PanelEntry* entry = panel.current();
  if (!entry || entry->is_dir || entry->is_parent_row()) return std::nullopt;
  return std::filesystem::path(entry->path());
}

// Only files on the disk: not inside an archive nor a repository's history.
bool on_disk(const std::filesystem::path& file) {
  // The parent is classified, not the file, so an archive lying in an ordinary folder can itself
  // be compared.
  const std::filesystem::path parent = file.parent_path();
  const PlaceClass place = classify_place(parent);
  if (place == PlaceClass::Archive || place == PlaceClass::ReadOnlyArchive) return false;
  if (split_at_archive(parent)) return false;
  return !vcs::is_in_git_place(file) && !in_history_place(file);
}

}  // namespace

void compare_files_command(App& app) {
  const Panel& active = app.panels().active_panel();
  std::vector<std::filesystem::path> marked;
  for (const PanelEntry& e : active.entries)
    if (!e.is_dir && !e.is_parent_row() && active.is_marked(e)) marked.emplace_back(e.path());
  std::optional<std::filesystem::path> first, second;
  // One or three marked files count as none, and the cursors decide.
  if (marked.size() == 2) {
    first = marked[0];
    second = marked[1];
  } else {
    first = cursor_file(app.panels()[0]);
    second = cursor_file(app.panels()[1]);
  }
  if (!first || !second) {
    app.input().status_line = tr("compare.pick_two");
    return;
  }
  for (const std::filesystem::path* file : {&*first, &*second})
    if (!on_disk(*file)) {
      app.input().status_line = tr("compare.not_here");
      return;
    }
  open_compare_view(app, *first, *second);
}

}  // namespace quendral
