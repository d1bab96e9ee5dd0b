#pragma once
// The new text of a side that received copied changes: its lines and the
// lines copied into it, hunk by hunk, as UTF-8 with LF line ends, ready to
// be encoded back into the side's own encoding.

#include "core/base/result.h"
#include "core/compare/file_compare.h"

namespace quendral {

// The text of the left side (`left`) or the right one as it would be saved.
// Errors: "compare.cannot_save" when a side still read from its file
// changed on the disk or a line is no valid UTF-8; the system's error when
// a file cannot be read.
Result<std::string> merged_side_text(const TextCompare& text, bool left);

}  // namespace quendral
