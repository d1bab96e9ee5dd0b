#pragma once
// Whether the terminal fills the cells it erases with the background in
// use (xterm's "background colour erase"): xterm, tmux, the Linux console,
// VTE, kitty and the others that follow xterm do; GNU screen does not unless
// told to ("defbce on"), and erases to its default background. A screen may
// then erase the blanks of a whole frame rather than write them
// (render_diff's WholeFrame).

#include <string_view>

namespace quendral::term {

// From the environment's TERM, STY (set inside GNU screen) and TMUX (set
// inside tmux, whose TERM may also name screen); a variable that is not
// set is passed as the null pointer.
bool erase_fills_background(const char* term, const char* sty, const char* tmux);

// The same for this process's environment.
bool erase_fills_background();

}  // namespace quendral::term
