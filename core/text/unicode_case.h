#pragma once
// Full Unicode case mapping of UTF-8 texts, the same for every language (no
// Turkish dotless i): "ß" upper-cases to "SS". Broken sequences come out as
// U+FFFD. Texts of ASCII alone are mapped here without ICU.

#include <string>
#include <string_view>

namespace quendral {

// When ICU's common library cannot be loaded, only the ASCII letters of a
// text change and the rest is left as it was: the user sees "Ä" stay "Ä".
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

}  // namespace quendral
