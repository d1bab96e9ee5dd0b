#pragma once
// Turns the change between two frames into terminal output.

#include <string>

#include "app/term/buffer.h"

namespace quendral::term {

// The bytes that bring a terminal showing `prev` to `cur`: only the changed
// cells are written, with the cursor moves and colour/attribute changes they
// need. With `full` every cell is written, after an attribute reset. Both buffers must cover the same
// area. The terminal's attributes are taken to be reset at the start, and are
// reset again at the end when anything was written. No control character of
// a cell reaches the output; a picture cell's symbol is written as it is.
std::string render_diff(const Buffer& prev, const Buffer& cur, bool full);

}  // namespace quendral::term
