#pragma once
// Starting a panel's folder-size walk. The walk runs on a thread of its own
// and its sizes reach the panel through the folder-size stream; the run
// loop never waits for it. A new walk for a panel first stops the one
// still running for it.

#include "app/shell/panel.h"

namespace quendral {

struct App;

// Starts measuring the sub-folders of the panel of `side` that have no size
// yet. Does nothing when the `folder_sizes` setting is off (unless `always`),
// or for a place that is not on disk (archives, histories, snapshots and
// package lists know their sizes or have none).
void start_folder_sizes(App& app, unsigned side, bool always = false);

// A freshly listed panel wants a walk: some sub-folder has no size yet and
// no walk for its folder is under way (for either panel: the sizes of one
// walk reach both panels when both show the folder).
bool wants_folder_sizes(const App& app, const Panel& panel);

// Ends the hold of the start (Panels::sizes_held): the walks the panels'
// listings would have started begin now.
void release_held_folder_sizes(App& app);

// Stops the walk of the panel, if one runs.
void stop_folder_sizes(Panel& panel);

}  // namespace quendral
