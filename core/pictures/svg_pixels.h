#pragma once
// One board picture as pixels: an SVG fitted into a block of terminal
// cells over a background, with optional grid half-lines from its centre, a
// turn by 180 degrees and a marker dot. Drawn by the SVG module (librsvg),
// opened on the first board picture.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/pictures/picture.h"

namespace quendral {

struct SvgDrawing {
  std::string_view svg;
  std::uint8_t lines = 0;  // half-lines from the centre: 1 up, 2 down, 4 left, 8 right
  std::array<std::uint8_t, 3> line_colour{};
  bool rotated = false;
  bool marked = false;
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  std::array<std::uint8_t, 3> background{};
};

// The opaque pixels of `drawing` in cells of `cell_width` × `cell_height`
// pixels. Refused: gzip-compressed SVG, text that is not UTF-8, an SVG the
// rasteriser cannot read, a size of 0. An SVG without its own size counts
// as 100 × 100 pixels (96 dots per inch).
Result<RgbaPicture> render_svg_to_pixels(const SvgDrawing& drawing, std::uint16_t cell_width,
                                         std::uint16_t cell_height);

}  // namespace quendral
