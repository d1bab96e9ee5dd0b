#pragma once
// The scan_viruses action: the file under the cursor, the marked files or
// a folder, asked about first (how many files, how ClamAV runs), or the
// reason it cannot run here. Pressed again while a scan runs, it stops it.

namespace quendral {

struct App;

void scan_viruses_command(App& app);

// Adds the action's handler; called once at start.
void add_virus_scan_actions();

}  // namespace quendral
