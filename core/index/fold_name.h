#pragma once
// The case folding shared by the names of the name index, full paths and the
// patterns of a find query. The folded text always has the byte length of
// its input, so an offset into the folded names is an offset into the names
// as stored.

#include <string>
#include <string_view>

#include "core/base/ascii_case.h"

namespace quendral {

// The text read as UTF-8 (broken sequences as U+FFFD) in Unicode lower case;
// when that changes its length in bytes, each character lowered on its own
// and a letter whose lower case has another length (the capital dotted I)
// kept as it is.
std::string fold_name(std::string_view text);

}  // namespace quendral
