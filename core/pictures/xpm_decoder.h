#pragma once
// The X Window System's text pictures: XPM (strings holding a colour table
// and the pixel rows) and XBM (width and height defines and an array of bit
// bytes), both read leniently: damaged parts stay transparent or white.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/pictures/picture.h"

namespace quendral {

// The double-quoted strings of an XPM text, in order, outside C comments
// (a backslash keeps the next character; an unclosed string or comment runs
// to the end).
std::vector<std::string_view> xpm_strings(std::string_view text);

struct XpmValues {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t colours = 0;
  std::uint64_t chars_per_pixel = 0;
};

// The first string's width, height, number of colours and characters per
// pixel; none when they are not four acceptable numbers.
std::optional<XpmValues> xpm_values(std::string_view values);

// The colour given after `key` ("c", "g", "g4", "m") among the words of a
// colour line, as RGBA; none when the key is missing or its "#" value is
// malformed.
std::optional<std::array<std::uint8_t, 4>> xpm_colour(const std::vector<std::string_view>& words, std::string_view key);

struct XbmHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool words = false;  // the array holds 16-bit values
};

// The defines of an XBM text, read from its first 4,096 bytes; none without
// both a width and a height.
std::optional<XbmHeader> xbm_header(std::string_view text);

// The pictures in `bytes` (a whole XPM or XBM file).
Result<RgbaPicture> decode_xpm(std::string_view bytes);
Result<RgbaPicture> decode_xbm(std::string_view bytes);

}  // namespace quendral
