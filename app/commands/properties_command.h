#pragma once
// The properties action: the facts of the item under the cursor (the
// panel's folder on the ".." row), or of the marked items together, read by
// a job and shown in a dialog.

namespace quendral {

struct App;

// Refuses places that are not on the disk ("Properties are for files and
// folders on disk", or the facts of a later part of a split 7z archive);
// otherwise starts the job with "Reading properties…" on the status line.
// Two marked items or more are counted and measured together: how many of
// each kind, their size and the files in them.
// A second request while one runs wins: the first one's result is dropped.
void properties_command(App& app);

}  // namespace quendral
