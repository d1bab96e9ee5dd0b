#include "app/shell/panel_selection.h"

#include "app/shell/panel.h"

namespace quendral {

std::vector<std::filesystem::path> selected_paths(const Panel& panel) {
  std::vector<std::filesystem::path> out;
  // Without marks no row's path needs putting together.
  if (!panel.marks.empty()) {
    for (const PanelEntry& e : panel.entries)
      if (!e.is_parent_row() && panel.is_marked(e)) out.emplace_back(e.path());
    if (!out.empty()) return out;
  }
  if (const PanelEntry* e = panel.current(); e && !e->is_parent_row()) out.emplace_back(e->path());
  return out;
}

}  // namespace quendral
