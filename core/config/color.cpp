/*
 * Turns a theme's colour text into red, green and blue, and judges how dark a colour is. A leading
 * '#' settles that the text is read as hex; other texts are folded to a plain lower-case name and
 * looked up in a fixed table.
 */
#include "core/config/color.h"

#include <array>
#include <string>

#include "core/base/hex_digit.h"

namespace quendral {
namespace {

struct NamedColour {
  std::string_view name;
  Rgb rgb;
};

// The sixteen colours of the classic text-mode palette under their usual
// names; "yellow" is the brown of that palette and "white" its bright white.
constexpr std::array<NamedColour, 18> kNamedColours{{
    {"black", {0x00, 0x00, 0x00}},
    {"red", {0xaa, 0x00, 0x00}},
    {"green", {0x00, 0xaa, 0x00}},
    {"yellow", {0xaa, 0x55, 0x00}},
    {"blue", {0x00, 0x00, 0xaa}},
    {"magenta", {0xaa, 0x00, 0xaa}},
    {"cyan", {0x00, 0xaa, 0xaa}},
    {"gray", {0xaa, 0xaa, 0xaa}},
    {"grey", {0xaa, 0xaa, 0xaa}},
    {"darkgray", {0x55, 0x55, 0x55}},
    {"darkgrey", {0x55, 0x55, 0x55}},
    {"lightred", {0xff, 0x55, 0x55}},
    {"lightgreen", {0x55, 0xff, 0x55}},
    {"lightyellow", {0xff, 0xff, 0x55}},
    {"lightblue", {0x55, 0x55, 0xff}},
    {"lightmagenta", {0xff, 0x55, 0xff}},
    {"lightcyan", {0x55, 0xff, 0xff}},
    {"white", {0xff, 0xff, 0xff}},
}};

}  // namespace

std::optional<Rgb> colour_rgb(std::string_view text) {
  if (!text.empty() && text.front() == '#') {
    if (text.size() != 7) return std::nullopt;
    std::array<int, 6> d{};
    for (std::size_t i = 0; i < 6; ++i) {
      d[i] = hex_digit_value(text[i + 1]);
      if (d[i] < 0) return std::nullopt;
    }
    // Two digits make one byte: "#ff8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then 0.
    return Rgb{static_cast<std::uint8_t>(d[0] * 16 + d[1]), static_cast<std::uint8_t>(d[2] * 16 + d[3]),
               static_cast<std::uint8_t>(d[4] * 16 + d[5])};
  }
  std::string folded;
  folded.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  for (const auto& named : kNamedColours)
    if (named.name == folded) return named.rgb;
  return std::nullopt;
}

bool is_dark_colour(Rgb c) {
  // The weights add up to 100, so the limit is 128 * 100 and no division is needed. A grey of 127
  // gives 12700 and is dark; one of 128 gives exactly 12800 and is not.
  return 30 * int{c.red} + 59 * int{c.green} + 11 * int{c.blue} < 12800;
}

}  // namespace quendral
