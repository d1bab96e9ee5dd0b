#pragma once
// Reading a theme's colour text as red, green and blue, and telling dark
// colours from light ones. Theme texts are stored as written; these helpers
// only interpret them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// "#rrggbb" (either letter case), or one of the eighteen colour names
// ("lightred", "dark gray", "Light-Cyan", ...): case, spaces, hyphens and
// underscores do not matter in a name. Anything else gives nothing.
std::optional<Rgb> colour_rgb(std::string_view text);

// A weighted brightness below 128 on the 0..255 scale.
bool is_dark_colour(Rgb colour);

}  // namespace quendral
