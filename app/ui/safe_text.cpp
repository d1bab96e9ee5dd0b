#include "app/ui/safe_text.h"

#include "app/term/width.h"
#include "core/base/bidi_controls.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

// Every bidirectional control is E2 80 AA..AE or E2 81 A6..A9 in UTF-8.
bool has_bidi_control(std::string_view text) {
  for (size_t i = text.find('\xE2'); i != std::string_view::npos && i + 2 < text.size(); i = text.find('\xE2', i + 1)) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
  }
  return false;
}

// The valid UTF-8 text without its bidirectional controls.
std::string without_bidi_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Utf8Sequence s = decode_utf8_at(text, at);
    const size_t length = s.length == 0 ? 1 : s.length;
    if (s.length == 0 || !is_bidi_control(s.code_point)) out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace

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
  // control characters, the bidirectional ones among them.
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
    // The characters that turn the text after them around, on a terminal
    // that lays out right-to-left text, would show a name other than the
    // one on the disk.
    if (has_bidi_control(cell.symbol)) {
      cell.symbol = without_bidi_controls(cell.symbol);
      if (cell.symbol.empty()) cell.symbol = " ";
    }
  }
}

}  // namespace quendral
