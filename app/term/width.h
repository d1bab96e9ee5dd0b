#pragma once
#include "core/base/utf8.h"
// Column widths of text on a terminal, and the walk over a text by grapheme
// clusters (what the eye sees as one character, which takes one cell).

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral::term {

// Decodes one character of UTF-8 at `pos` and advances `pos` past it. An
// invalid or cut-off sequence yields U+FFFD and advances by one byte.
char32_t decode_utf8(std::string_view text, size_t& pos);

// Appends the UTF-8 form of `c` (U+FFFD for a surrogate or a value past
// U+10FFFF).
using quendral::append_utf8;

// Columns one character takes: 0 for the control characters U+0000..U+001F
// and U+007F..U+009F, otherwise the Unicode width table's answer (0 for
// combining and other zero-width characters, 2 for wide, fullwidth and emoji
// presentation, 1 for the rest).
int char_width(char32_t c);

// Columns of a whole text: the sum of its characters' widths. Walks the text
// once and never allocates.
size_t display_width(std::string_view text);

// True for U+0000..U+001F and U+007F..U+009F.
inline bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Whether the three bytes at `p` (of at least three) are one box-drawing or
// block character, U+2500..U+259F: valid UTF-8, one column wide, never a
// control, never joined to what comes before it. Every frame's borders are
// drawn of them, so the cells' writers take them without the decoder.
inline bool is_frame_glyph(const char* p) {
  const auto b1 = static_cast<unsigned char>(p[1]);
  const auto b2 = static_cast<unsigned char>(p[2]);
  return static_cast<unsigned char>(p[0]) == 0xE2 && (b1 == 0x94 || b1 == 0x95 || (b1 == 0x96 && b2 < 0xA0)) &&
         (b2 & 0xC0) == 0x80;
}

struct Grapheme {
  std::string_view text;  // the cluster's bytes, a view into the walked text
  int width = 0;          // the cells it takes: the sum of its characters' widths
  bool valid = true;      // false when the bytes are not valid UTF-8 (a lone bad byte)
};

// Walks a text cluster by cluster:
//   GraphemeIterator it(text);
//   for (Grapheme g; it.next(g);) ...
// A cluster's width is the sum of its characters' widths, as display_width
// counts them: a family emoji of three people joined by ZWJ takes six cells,
// a Hangul syllable written as its jamo takes what the jamo take. The layout
// measures texts with display_width, so the cells a text is drawn in always
// add up to what it was measured to take.
class GraphemeIterator {
 public:
  explicit GraphemeIterator(std::string_view text) : text_(text) {}
  // Fills `out` with the next cluster; false at the end of the text.
  bool next(Grapheme& out);
  size_t position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace quendral::term
