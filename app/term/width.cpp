#include "app/term/width.h"
#include "core/base/utf8.h"

#include <utf8proc.h>

#include <string>

namespace quendral::term {

char32_t decode_utf8(std::string_view text, size_t& pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  const Utf8Sequence seq = decode_utf8_at(text, pos);
  if (seq.length == 0) {
    pos += 1;
    return 0xFFFD;
  }
  pos += seq.length;
  return seq.code_point;
}

namespace {

// The punctuation of running text (dashes, quotation marks, the ellipsis,
// the bullet; not the spaces and marks of U+2028 to U+202F) and the arrows:
// one column each, and a grapheme never joins them to a neighbour but by a
// joiner after them, as the library's tables have it. Answered here, a hint
// such as "F1 → Features" is drawn without those tables.
bool common_symbol(char32_t c) {
  return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205e) || (c >= 0x2190 && c <= 0x21ff);
}

}  // namespace

int char_width(char32_t c) {
  if (c < 0x20) return 0;
  if (c < 0x7f) return 1;
  if (c <= 0x9f) return 0;
  // The Latin letters of most names, and what a frame is drawn of (box
  // drawing, block elements, the private-use icons of patched fonts), are
  // one column each. Answered here, an ordinary screen never reaches the
  // library's tables.
  if (c <= 0x24f || (c >= 0x2500 && c <= 0x259f) || (c >= 0xe000 && c <= 0xf8ff) || common_symbol(c)) return 1;
  // The block mosaics' sextants and octants: one cell each, also where the
  // library's tables are older than the octants.
  if ((c >= 0x1cc00 && c <= 0x1cebf) || (c >= 0x1fb00 && c <= 0x1fbff)) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

size_t display_width(std::string_view text) {
  size_t width = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {  // the common case, without the decoder
      width += char_width(b);
      ++pos;
      continue;
    }
    width += static_cast<size_t>(char_width(decode_utf8(text, pos)));
  }
  return width;
}

namespace {

// Characters a grapheme never joins to, and that join to nothing but by
// CR LF: the Latin letters up to U+024F with ASCII, box drawing and block
// elements, private-use icons, common punctuation and arrows.
bool stands_alone(char32_t c) {
  return c <= 0x24f || (c >= 0x2500 && c <= 0x259f) || (c >= 0xe000 && c <= 0xf8ff) || common_symbol(c);
}

// Whether a grapheme ends between `prev` and `c`. Between two characters
// that stand alone it does unless they are CR LF, whatever came before:
// the rules that look further back (regional indicators, emoji joined by
// ZWJ) concern none of them. An ordinary screen's text then never reaches
// the library's tables.
bool breaks_between(char32_t prev, char32_t c, utf8proc_int32_t& state) {
  if (stands_alone(prev) && stands_alone(c)) return !(prev == U'\r' && c == U'\n');
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev), static_cast<utf8proc_int32_t>(c),
                                          &state);
}

}  // namespace

bool GraphemeIterator::next(Grapheme& out) {
  if (pos_ >= text_.size()) {
    out = Grapheme{text_.substr(text_.size()), 0, true};
    return false;
  }
  const size_t start = pos_;
  // Printable ASCII before another ASCII byte (or the end) is a cluster of
  // its own, one column wide: nothing that joins a cluster is ASCII.
  if (const auto b = static_cast<unsigned char>(text_[pos_]);
      b >= 0x20 && b < 0x7f && (pos_ + 1 == text_.size() || static_cast<unsigned char>(text_[pos_ + 1]) < 0x80)) {
    ++pos_;
    out = Grapheme{text_.substr(start, 1), 1, true};
    return true;
  }
  size_t probe = pos_;
  char32_t first = decode_utf8(text_, probe);
  bool valid = !(first == 0xFFFD && probe == pos_ + 1 &&
                 static_cast<unsigned char>(text_[pos_]) >= 0x80);
  int width = char_width(first);
  pos_ = probe;
  if (valid) {
    utf8proc_int32_t state = 0;
    char32_t prev = first;
    while (pos_ < text_.size()) {
      size_t after = pos_;
      char32_t c = decode_utf8(text_, after);
      bool bad = c == 0xFFFD && after == pos_ + 1 && static_cast<unsigned char>(text_[pos_]) >= 0x80;
      if (bad || breaks_between(prev, c, state)) break;
      width += char_width(c);
      prev = c;
      pos_ = after;
    }
  }
  out = Grapheme{text_.substr(start, pos_ - start), width, valid};
  return true;
}

}  // namespace quendral::term
