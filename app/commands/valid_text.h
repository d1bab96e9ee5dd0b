#pragma once
// Bytes shown as text: sequences that are not UTF-8 become U+FFFD.

#include <string>
#include <string_view>

namespace quendral {

std::string valid_text(std::string_view bytes);

// The code points of UTF-8 text that is already valid.
std::u32string to_code_points(std::string_view text);
std::string from_code_points(std::u32string_view points);

}  // namespace quendral
