#pragma once
// The new text of a side that received copied changes: its lines and the
// lines copied into it, hunk by hunk, as UTF-8, ready to be encoded back
// into the side's own encoding. Every line keeps the end it has in the
// file (CR LF or LF); a copied line takes the end of the line it replaces,
// and the lines copied past those the file's main end, so that a file of
// one line end throughout keeps it.

#include "core/base/result.h"
#include "core/compare/file_compare.h"

namespace quendral {

// The text of the left side (`left`) or the right one as it would be saved.
// Errors: "compare.cannot_save" when a side still read from its file
// changed on the disk or a line is no valid UTF-8; the system's error when
// a file cannot be read.
Result<std::string> merged_side_text(const TextCompare& text, bool left);

}  // namespace quendral
