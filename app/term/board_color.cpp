/*
 * Reads a colour setting as one hexadecimal number and splits its low 24 bits into three bytes, or
 * gives a fixed grey.
 */
#include "app/term/board_color.h"

#include "core/base/hex_digit.h"

namespace quendral {

std::array<std::uint8_t, 3> parse_board_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t v = 0;
  bool good = !text.empty();
  for (const char c : text) {
    const int d = hex_digit_value(c);
    // Tested before the multiplication, so v stays within 32 bits: "100000000" fails at its ninth
    // digit, while leading zeros cost nothing.
    if (d < 0 || v > 0x0fffffffu) {
      good = false;
      break;
    }
    v = v * 16 + static_cast<unsigned>(d);
  }
  if (!good) return {136, 136, 136};
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace quendral
