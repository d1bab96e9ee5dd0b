#pragma once
// Bytes shown as text: sequences that are not UTF-8 become U+FFFD.

#include <string>
#include <string_view>

#include "core/base/utf8.h"

namespace quendral {

inline std::string valid_text(std::string_view bytes) { return to_valid_utf8(bytes); }

}  // namespace quendral
