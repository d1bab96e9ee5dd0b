#pragma once
// A PNG file of an 8-bit RGBA picture (no filter, deflated by zlib, which
// is opened on first use), and such a file set in an SVG document.

#include <cstdint>
#include <string>
#include <span>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// `rgba` holds width × height × 4 bytes, rows top to bottom.
Result<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// An SVG document of the given size that shows the PNG as its one image,
// embedded as "data:image/png;base64,…".
std::string wrap_png_in_svg(std::string_view png, std::uint32_t width, std::uint32_t height);

}  // namespace quendral
