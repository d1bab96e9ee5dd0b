#pragma once
// The text of one screen cell: a grapheme cluster, nearly always short
// enough to lie in the cell itself (7 bytes: any one character, a letter
// with a mark or two), or a longer cluster or a picture's escape sequence
// on the heap. A screen holds two buffers of one cell per column and row.

#include "core/base/short_text.h"

namespace quendral::term {

using CellText = TinyText;

}  // namespace quendral::term
