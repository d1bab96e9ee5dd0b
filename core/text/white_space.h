#pragma once
// Unicode white space: the characters with the White_Space property (tab to
// carriage return, space, no-break space, the typographic spaces, the line
// and paragraph separators, the ideographic space).

#include <string_view>

namespace quendral {

bool is_white_space(char32_t c);

// The UTF-8 text without white space at either end. Broken sequences are
// never white space and stay as they are.
std::string_view trim_white_space(std::string_view text);

}  // namespace quendral
