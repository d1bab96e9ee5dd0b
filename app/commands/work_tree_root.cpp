/*
 * Prefers the root the panel already knows over a search for a marker from its folder.
 */
#include "app/commands/work_tree_root.h"

#include "app/shell/panel.h"
#include "core/vcs/detect_vcs.h"

namespace quendral {

std::optional<std::filesystem::path> work_tree_root(const Panel& panel) {
  if (panel.vcs) return panel.vcs->root;
  return vcs::find_vcs_marker_folder(panel.path);
}

}  // namespace quendral
