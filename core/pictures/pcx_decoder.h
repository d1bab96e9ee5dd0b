#pragma once
// ZSoft PCX pictures: palettes of 1, 2, 4 and 8 bits, 1-bit pictures in 2 to
// 4 planes and true colour in 3 or 4 planes of 8 bits.

#include <optional>
#include <string_view>

#include "core/pictures/picture.h"

namespace quendral {

// The picture in `bytes` (a whole PCX file).
Result<RgbaPicture> decode_pcx(std::string_view bytes);

// The PCX header fields the decoder and the picture facts read.
struct PcxHeader {
  unsigned bits = 0;    // bits per pixel per plane
  unsigned planes = 0;
  unsigned bytes_per_line = 0;
  std::uint32_t width = 0;   // pixels, 1 to 65,536
  std::uint32_t height = 0;  // pixels, 1 to 65,536
  bool run_length = false;
};

// The header of a file of at least 128 bytes beginning with 0x0A whose
// maxima are not below its minima; none otherwise.
std::optional<PcxHeader> pcx_header(std::string_view bytes);

// Whether the file ends with a 256-colour palette (its marker 0x0C 769 bytes
// before the end of a file of at least 897 bytes).
bool pcx_has_vga_palette(std::string_view bytes);

}  // namespace quendral
