#pragma once
// Board pictures rendered from their SVG documents by the SVG module of the
// picture loader (opened on the first picture, so that the start never maps
// it), and rendered pictures turned into PNG files.

#include <cstdint>
#include <optional>
#include <string>

#include "app/term/board_pictures.h"

namespace quendral {

// The picture of `placement` at `cell_width` × `cell_height` pixels a cell:
// its background, the grid's half-lines, the SVG fitted into 95 % of the
// shorter side (turned half round when rotated) and the marker dot. None
// when the SVG is gzip-compressed, not UTF-8 or not readable, when the size
// is 0, or when the libraries cannot be opened.
std::optional<BoardPixels> render_svg_to_pixels(const PicturePlacement& placement, std::uint16_t cell_width,
                                                std::uint16_t cell_height);

// The pixels as a PNG file (RGBA, 8 bits a channel).
std::optional<std::string> encode_png(const BoardPixels& pixels);

}  // namespace quendral
