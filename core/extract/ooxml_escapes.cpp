/*
 * Copies text in one pass while replacing escapes; a decoded character is not scanned again, so
 * "_x005F_x000D_" becomes the literal "_x000D_".
 */
#include "core/extract/ooxml_escapes.h"

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/base/xml_reference.h"

namespace quendral {

std::string decode_xml_escapes(std::string_view text) {
  std::size_t at = text.find("_x");
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  while (at != std::string_view::npos) {
    bool done = false;
    if (at + 7 <= text.size() && text[at + 6] == '_') {
      char32_t value = 0;
      bool hex = true;
      for (std::size_t i = at + 2; i < at + 6 && hex; ++i) {
        const int d = hex_digit_value(text[i]);
        hex = d >= 0;
        value = value * 16 + static_cast<char32_t>(d);
      }
      // Surrogate values are no characters of their own, so their escapes stay as written.
      if (hex && !(value >= 0xD800 && value <= 0xDFFF)) {
        append_utf8(out, value);
        at += 7;
        done = true;
      }
    }
    if (!done) {
      // Only these two characters are passed over, so an escape right behind them is still found:
      // "_x_x0041_" gives "_xA".
      out.append("_x");
      at += 2;
    }
    const std::size_t next = text.find("_x", at);
    out.append(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    at = next;
  }
  return out;
}

}  // namespace quendral
