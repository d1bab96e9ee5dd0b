#pragma once
// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF).

#include <cstddef>
#include <string_view>

namespace quendral {

// The offset of the first byte that does not start a valid sequence, or npos.
std::size_t first_invalid_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) {
  return first_invalid_utf8(text) == std::string_view::npos;
}

}  // namespace quendral
