#pragma once
// The text of one screen cell: a grapheme cluster, nearly always short
// enough to lie in the cell itself, or a picture's escape sequence on the
// heap. A screen holds two buffers of one cell per column and row.

#include "core/base/short_text.h"

namespace quendral::term {

using CellText = ShortText;

}  // namespace quendral::term
