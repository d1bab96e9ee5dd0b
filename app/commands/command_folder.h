#pragma once
// The folder a typed command or a user-menu entry runs in: the panel's, which
// must be a folder on the disk. In an archive opened as a folder or in a
// repository's history the shell would have nowhere to start, so the
// command is not started and the status line says why.

#include <filesystem>

namespace quendral {

class App;

// True when a command may start in `folder`; otherwise false, with the
// reason on the status line.
bool command_may_run_in(App& app, const std::filesystem::path& folder);

}  // namespace quendral
