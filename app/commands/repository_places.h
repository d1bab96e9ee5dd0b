#pragma once
// The commands that move the active panel into a repository's read-only
// places (its history on this branch, on every branch or against the
// upstream; its branches; its worktrees), into the ZFS snapshots of a
// folder, or into the files of the package that installed a file. They only
// pick the place, or say on the status line why there is none; listing it is
// the panel listing's business.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/vcs/history_location.h"

namespace quendral {

struct App;

// Ctrl+G, Alt+A, Alt+Y. Inside a history, Alt+A and Alt+Y switch its scope,
// and the same key again goes back to this branch.
// A Subversion or CVS history is read from its server: the first time for
// a server, the user is asked first.
void history_command(App& app, vcs::HistoryScope scope);

// The yes to that question: the server joins the allowed servers in
// state.json and in the process, and the panel opens `place`.
void allow_history_server(App& app, const std::string& server, const std::filesystem::path& place);

// The branch list (Branches) or the worktree list (Worktrees) of the
// panel's repository; inside one of them, the other one.
void branches_command(App& app, vcs::HistoryPlace kind);

// The snapshots of the folder under the cursor (else the panel's folder);
// inside a snapshot, those of the live folder it is a copy of.
void snapshots_command(App& app);

// The files of the package that installed the file under the cursor.
void package_command(App& app);

}  // namespace quendral
