/*
 * Replaces control characters in a decoded copy of the text, then encodes it again.
 */
#include "core/text/control_pictures.h"

#include "core/base/utf8.h"

namespace quendral {

std::string control_pictures(std::string_view text) {
  std::u32string cps = to_code_points(text);
  for (char32_t& c : cps) {
    // A tab, 0x09, becomes U+2409.
    if (c < 0x20)
      c = 0x2400 + c;
    else if (c == 0x7F)
      c = 0x2421;
    else if (c >= 0x80 && c <= 0x9F)
      c = 0x2426;
  }
  return from_code_points(cps);
}

}  // namespace quendral
