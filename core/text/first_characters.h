#pragma once
// The start of a UTF-8 text holding at most a number of characters (code
// points; a broken byte counts as one).

#include <cstddef>
#include <string_view>

namespace quendral {

inline std::string_view first_characters_of(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < count; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace quendral
