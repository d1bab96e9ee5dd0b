#pragma once
// Shift+F2: the two marked files of the active panel, else the files under
// both panels' cursors (the left one first), compared in the compare view.

namespace quendral {

struct App;

void compare_files_command(App& app);

}  // namespace quendral
