#pragma once
// The close of a job that changed files, and the folder under a panel's
// cursor whose version-control line the panel shows.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/details_dialog.h"
#include "core/base/hook.h"

namespace quendral {

struct App;
struct Panel;

// Forgets the marks of both panels, lists both again (relist_both_panels),
// compares the folders again when the panels show a folder compare that the
// job may have changed (one of the `touched` paths lies in its folders; no
// paths: the job may have changed anything), then shows the problems (the
// program's own words, whose case is kept) in the details dialog, or else
// puts `message` on the status line (before the compare's own texts when
// there is one). `lead`, when given, is the dialog's first line in place of
// the reason read off the first problem (show_details_dialog). While the
// program quits, the message (or the title and the problems) is also kept
// to be printed once the terminal is given back. `words` tells whether the
// first problem's reason opens with a name (DetailsWords).
void report_job_end(App& app, std::string message, std::string title, std::vector<std::string> problems,
                    std::string lead = {}, const std::vector<std::filesystem::path>& touched = {},
                    DetailsWords words = DetailsWords::ours);

// Compares again the folders of the folder compare the panels show when one
// of `touched` lies in them (or none is given), the text given standing
// before the compare's own; false when they show none or it is not
// compared again. The folder compare stands above the commands whose jobs
// change files.
extern Hook<bool(App&, std::optional<std::string> done_text, const std::vector<std::filesystem::path>& touched)>
    compare_again_hook;

// Lists both panels again after a job changed files, without waiting
// (relist_panels: one listing for both panels on one folder, the cursors
// staying), and what they know of their repositories.
void relist_both_panels(App& app);

// The folder under the cursor whose version-control state is worth reading,
// or none (a file, a read-only place, no entry).
std::optional<std::filesystem::path> cursor_vcs_folder(const Panel& panel);

}  // namespace quendral
