#include "app/ui/safe_text.h"

#include "app/term/width.h"
#include "core/base/utf8.h"

namespace quendral {

bool has_screen_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f) return true;
    // U+0080..U+009F are C2 80..C2 9F.
    if (b == 0xc2 && i + 1 < text.size()) {
      auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9f) return true;
    }
  }
  return false;
}

std::string sanitize_for_screen(std::string_view text) {
  if (!has_screen_control(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = term::decode_utf8(text, pos);
    if (term::is_control(c))
      out += '?';
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

void make_frame_safe(term::Buffer& buffer) {
  // One walk over the cells: each is made valid UTF-8, then loses its
  // control characters.
  for (term::Cell& cell : buffer.mutable_cells()) {
    if (cell.fixed_width > 0) continue;
    const bool one_byte = cell.symbol.size() == 1;
    const auto first = static_cast<unsigned char>(*cell.symbol.data());
    // Printable ASCII, most of every frame, needs neither; nor do the
    // box-drawing characters of its borders.
    if (one_byte && first >= 0x20 && first < 0x7f) continue;
    if (cell.symbol.size() == 3 && term::is_frame_glyph(cell.symbol.data())) continue;
    // A one-byte symbol below 0x80 is ASCII, valid as it stands.
    if (!(one_byte && first < 0x80) && !is_valid_utf8(cell.symbol)) cell.symbol = to_valid_utf8(cell.symbol);
    term::strip_control_characters(cell);
  }
}

}  // namespace quendral
