#pragma once
// Unicode normal forms of UTF-8 texts: composed (NFC: "e" and a combining
// acute become "é") and decomposed (NFD: the reverse). Broken sequences come
// out as U+FFFD. Texts of ASCII alone are already in both forms.

#include <string>
#include <string_view>

namespace quendral {

// When ICU's common library cannot be loaded, a text is left as it was, so
// a name typed composed does not find the same name stored decomposed.
std::string to_nfc(std::string_view text);
std::string to_nfd(std::string_view text);

}  // namespace quendral
