#pragma once
// How finely the terminal's font lets block characters draw a picture: the
// glyph level, chosen by the `pieces` setting or else by the terminal's
// name. Pictures (4) come from the terminal's picture support, never from
// here.

#include <cstdint>
#include <string_view>

namespace quendral {

enum class GlyphLevel : std::uint8_t {
  Octants = 0,    // 2 × 4 pixels a cell
  Sextants = 1,   // 2 × 3
  Quadrants = 2,  // 2 × 2
  Halves = 3,     // 1 × 2
  Pictures = 4,   // the terminal's own pictures
  Reserved = 5,   // drawn like pictures
  Figurines = 6,  // one figurine a square
};

inline bool is_mosaic_level(GlyphLevel level) { return static_cast<std::uint8_t>(level) <= 3; }

// `setting`: the `pieces` value of [chess]; `term` and `term_program` the
// variables TERM and TERM_PROGRAM (empty when unset).
GlyphLevel terminal_glyph_level(std::string_view setting, std::string_view term, std::string_view term_program);

}  // namespace quendral
