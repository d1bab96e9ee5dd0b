#pragma once
// The board colours of the settings as terminal RGB colours.

#include <array>
#include <cstdint>
#include <string_view>

namespace quendral {

// "#ff8800" and the like: leading "#" dropped, the rest a hexadecimal number
// of at most 32 bits whose low 24 give red, green and blue; any other text
// is the grey (136, 136, 136).
std::array<std::uint8_t, 3> parse_board_color(std::string_view text);

}  // namespace quendral
