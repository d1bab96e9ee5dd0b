#pragma once
// The action that opens the git configuration view, added to the commands'
// table at start.

namespace quendral {

void add_git_config_actions();

}  // namespace quendral
