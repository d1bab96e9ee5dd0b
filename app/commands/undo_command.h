#pragma once
// The undo action: takes the newest entry off the undo list and starts its
// undo as a file-operation job, so that an undo and a file operation
// never run at the same time.

namespace quendral {

struct App;

// Starts the undo of the newest entry, or says why not in the status line.
void run_undo(App& app);

}  // namespace quendral
