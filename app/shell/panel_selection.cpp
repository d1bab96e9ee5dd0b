#include "app/shell/panel_selection.h"

#include "app/shell/panel.h"

namespace quendral {

std::vector<const FolderEntry*> selected_rows(const Panel& panel) {
  std::vector<const FolderEntry*> out;
  // Without marks no row's path needs putting together.
  if (!panel.marks.empty()) {
    for (const PanelEntry& e : panel.entries)
      if (!e.is_parent_row() && panel.is_marked(e)) out.push_back(&e);
    if (!out.empty()) return out;
  }
  if (const PanelEntry* e = panel.current(); e && !e->is_parent_row()) out.push_back(e);
  return out;
}

std::vector<std::filesystem::path> selected_paths(const Panel& panel) {
  std::vector<std::filesystem::path> out;
  for (const FolderEntry* e : selected_rows(panel)) out.emplace_back(e->path());
  return out;
}

}  // namespace quendral
