#pragma once
// Alt+C: git's configuration for the active panel's folder, read on a job
// and shown in the git configuration view.

namespace quendral {

struct App;

void git_config_command(App& app);

}  // namespace quendral
