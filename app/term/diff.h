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
// a cell reaches the output; a picture cell's symbol is written as it is; a
// part of a wide cluster left without its other cells (a cell set by hand
// over one of them) is written as a blank, so that every cell keeps its
// column. A cluster of several visible characters (an emoji sequence) is
// written over blanks of its cells, which a terminal that draws it
// narrower leaves showing.
//
// How a whole frame (`full`, or a new area) is written: every cell, or
// with the blank cells of the background most of them have erased rather
// than written (each row from its first long run of them to its end, in
// that background); a frame of mostly empty panels is then a third of the
// bytes. The erase needs a terminal that fills erased cells with the
// current background (see erase_background.h).
enum class WholeFrame : uint8_t { EveryCell, EraseBlanks };
std::string render_diff(const Buffer& prev, const Buffer& cur, bool full,
                        WholeFrame whole_frame = WholeFrame::EveryCell);

}  // namespace quendral::term
