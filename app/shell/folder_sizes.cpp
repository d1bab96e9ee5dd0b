/*
 * Decides when a panel needs a size walk and launches it as a job. The panel keeps a handle with
 * the stop flag, the done flag and the folder; the first ends the walk, the other two show whether
 * it is still under way.
 */
#include "app/shell/folder_sizes.h"

#include <utility>
#include <vector>

#include "app/shell/folder_size_walk.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/panel_job_results.h"
#include "app/shell/panels.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace {

// The parent row does not count: a walk only looks it up in the cache, so a miss would ask for
// walks again and again.
bool holds_unsized_folder(const Panel& panel) {
  for (const PanelEntry& e : panel.entries)
    if (e.is_dir && !e.is_parent_row() && !panel.folder_sizes.count(e.path())) return true;
  return false;
}

}  // namespace

void stop_folder_sizes(Panel& panel) {
  // Only asks: the walk's thread ends at its next check, and nothing waits for it here.
  if (panel.size_walk) panel.size_walk->stop.request();
  panel.size_walk.reset();
}

bool wants_folder_sizes(const App& app, const Panel& panel) {
  if (!holds_unsized_folder(panel)) return false;
  for (const Panel& p : app.panels()) {
    const auto& walk = p.size_walk;
    if (walk && !walk->done->load() && walk->folder == panel.path) return false;
  }
  return true;
}

void start_folder_sizes(App& app, unsigned side, bool always) {
  if (!always && !app.looks().config.folder_sizes) return;
  Panel& panel = app.panels()[side];
  if (!is_on_disk(panel.path)) return;
  stop_folder_sizes(panel);

  FolderSizeWalk walk;
  walk.folder = panel.path;
  for (const PanelEntry& e : panel.entries) {
    if (e.is_parent_row()) {
      if (!panel.folder_sizes.count(e.path())) walk.parent = e.path();
    } else if (e.is_dir && !panel.folder_sizes.count(e.path())) {
      walk.sub_folders.emplace_back(e.path());
    }
  }
  walk.state = app.panels().folder_sizes;

  SizeWalkHandle handle;
  handle.folder = panel.path;
  walk.stop = handle.stop;
  panel.size_walk = handle;
  // The sender is made here, on the calling thread, so the walk's thread never touches the job
  // registry.
  app.jobs().launch([sender = folder_size_sender(app), walk = std::move(walk), done = handle.done]() mutable {
    folder_size_walk(std::move(sender), std::move(walk));
    // Set however the walk ended, so sub-folders still without a size can get a new one.
    done->store(true);
  });
}

void release_held_folder_sizes(App& app) {
  if (!app.panels().sizes_held) return;
  app.panels().sizes_held = false;
  // With both panels on one folder, side 1 starts nothing while side 0's new walk runs.
  for (unsigned side = 0; side < 2; ++side)
    if (wants_folder_sizes(app, app.panels()[side])) start_folder_sizes(app, side);
}

}  // namespace quendral
