#pragma once
// The action that opens the Space view, added to the commands' table at start.

namespace quendral {

struct App;

void add_space_actions();

// The space_view action: measures the folder under the cursor (nothing
// marked), else the panel's folder, and shows the view; a folder inside an
// archive, a history, a repository's virtual folders, a snapshot or a
// package place is refused on the status line.
void start_space_view(App& app);

}  // namespace quendral
