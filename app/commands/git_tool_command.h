#pragma once
// Alt+G: opens the repository of the active panel in the user's git tool:
// the one the setting names (a known tool or a command line of the user's
// with "%d" for the repository), else the first terminal or desktop tool
// installed, else a shell in the repository.

namespace quendral {

struct App;

void open_git_tool(App& app);

}  // namespace quendral
