#pragma once
// What the shell asks of the built-in viewer, installed at start: F3's look
// at a file and the viewer on a text made from a file (the hooks of
// app/shell/view_edit.h).

namespace quendral {

void add_viewer_actions();

}  // namespace quendral
