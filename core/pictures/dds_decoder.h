#pragma once
// DirectDraw Surface pictures: the first surface of uncompressed RGB,
// luminance and alpha data by its bit masks, and the block formats BC1 to
// BC5 (DXT1 to DXT5, ATI1 and ATI2, also behind the DX10 header). Other
// formats are refused with their code.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/pictures/picture.h"

namespace quendral {

// The picture in `bytes` (a whole DDS file).
Result<RgbaPicture> decode_dds(std::string_view bytes);

// The header fields the decoder reads.
struct DdsHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixel_flags = 0;
  std::uint32_t four_cc = 0;       // the four characters, first in the lowest byte
  std::uint32_t bit_count = 0;
  std::uint32_t masks[4] = {};     // red, green, blue, alpha
  std::optional<std::uint32_t> dxgi_format;  // behind the DX10 header
  std::size_t data = 0;            // where the first surface begins
};

// The header of a file beginning with "DDS " and its 124-byte header (and
// the DX10 header its FourCC announces); none otherwise.
std::optional<DdsHeader> dds_header(std::string_view bytes);

}  // namespace quendral
