#pragma once
// ASCII white space at the ends of a text: space, tab, line feed, vertical
// tab, form feed and carriage return. (Unicode white space, for what people
// type, is core/text/white_space.h.)

#include <string_view>

namespace quendral {

inline bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without ASCII white space at either end, or at its end only.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

}  // namespace quendral
