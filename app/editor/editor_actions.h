#pragma once
// What the shell asks of the built-in editor, installed at start: the
// editor on a file (the hook "shell.open_editor" of app/shell/view_edit.h).

namespace quendral {

void add_editor_actions();

}  // namespace quendral
