#pragma once
// Amiga IFF pictures: interleaved bitplanes (ILBM: palettes of 1 to 8 planes
// with Extra Half-Brite and Hold-And-Modify, true colour of 24 and 32 planes,
// mask planes and a transparent colour) and chunky PBM; PackBits runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/pictures/picture.h"

namespace quendral {

// What the chunk walk gathers before the picture data.
struct IffHeader {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t planes = 0;
  std::uint8_t masking = 0;       // 1: a mask plane after every row's planes; 2: a transparent colour
  std::uint8_t compression = 0;   // 1: ByteRun1
  std::uint16_t transparent = 0;
  std::vector<std::array<std::uint8_t, 3>> colours;  // CMAP, at most 256
  std::uint32_t display_mode = 0;                    // CAMG
  bool has_body = false;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
  bool chunky = false;  // form type "PBM "
};

// Display mode bits of the CAMG chunk.
inline constexpr std::uint32_t kIffHoldAndModify = 0x800;
inline constexpr std::uint32_t kIffExtraHalfBrite = 0x80;

// The chunk walk of a whole IFF file, up to its BODY; none without "FORM" or
// without a BMHD of at least 20 bytes.
std::optional<IffHeader> scan_iff_chunks(std::string_view bytes);

// Appends PackBits runs of `data` from `position` to `out` until `wanted`
// bytes were appended or the data ends; a run longer than what is wanted is
// cut. `position` ends past what was used, never past the data's end.
void unpack_bits(std::string_view data, std::size_t& position, std::vector<std::uint8_t>& out, std::size_t wanted);

// The picture in `bytes` (a whole ILBM or PBM file).
Result<RgbaPicture> decode_iff(std::string_view bytes);

}  // namespace quendral
