#pragma once
// The merged picture of Photoshop documents (PSD and the large PSB): bitmap,
// greyscale, indexed, RGB, CMYK, multichannel and duotone of 1, 8, 16 or 32
// bits a channel, raw or PackBits; Lab and ZIP data are refused.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/pictures/picture.h"

namespace quendral {

// The fixed header of a Photoshop document.
struct PsdHeader {
  bool large = false;  // PSB
  std::uint16_t channels = 0;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint16_t depth = 0;
  std::uint16_t colour_mode = 0;
};

// The header of a file of at least 26 bytes beginning with "8BPS"; none
// otherwise.
std::optional<PsdHeader> psd_header(std::string_view bytes);

// The picture in `bytes` (a whole PSD or PSB file).
Result<RgbaPicture> decode_psd(std::string_view bytes);

}  // namespace quendral
