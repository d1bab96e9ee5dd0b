/*
 * Turns UTF-16LE byte strings into UTF-8, joining surrogate pairs and weighing each character's
 * encoded width before appending it, so that the byte limit never splits one.
 */
#include "core/extract/utf16_text.h"

#include "core/base/utf8.h"

namespace quendral {

void append_utf16le(std::string& out, std::string_view bytes, std::size_t most) {
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step then
      // passes its second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    const std::size_t width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (most != std::string::npos && out.size() + width > most) return;
    append_utf8(out, c);
  }
}

}  // namespace quendral
