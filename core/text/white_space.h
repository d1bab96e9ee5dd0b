#pragma once
// Unicode white space: the characters with the White_Space property (tab to
// carriage return, space, no-break space, the typographic spaces, the line
// and paragraph separators, the ideographic space).

#include <cstddef>
#include <string_view>
#include <vector>

namespace quendral {

bool is_white_space(char32_t c);

// The UTF-8 text without white space at either end. Broken sequences are
// never white space and stay as they are.
std::string_view trim_white_space(std::string_view text);
// The text without white space at its start.
std::string_view trim_white_space_start(std::string_view text);
// The length of the white space character at `at` (0 when there is none).
std::size_t white_space_length_at(std::string_view text, std::size_t at);
// The words of the text: the non-empty runs between white space.
std::vector<std::string_view> split_at_white_space(std::string_view text);

}  // namespace quendral
