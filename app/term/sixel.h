#pragma once
// Pictures as sixel escapes: a palette of the most frequent colours (at most
// 255), the rest drawn in their nearest entries, bands of six rows with runs
// of equal characters compressed.

#include <cstdint>
#include <string>
#include <span>

namespace quendral {

// The sixel escape text of `width` × `height` RGBA pixels (alpha dropped).
std::string encode_sixel(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace quendral
