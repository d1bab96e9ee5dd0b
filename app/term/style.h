#pragma once
// Colours and text attributes of a terminal cell, and a style that patches
// them (a style's absent colour leaves a cell's colour as it is).

#include <bit>
#include <cstdint>
#include <optional>

namespace quendral::term {

// The sixteen named colours, in the order of their terminal colour numbers.
enum class NamedColor : uint8_t {
  Black, Red, Green, Yellow, Blue, Magenta, Cyan, Gray,
  DarkGray, LightRed, LightGreen, LightYellow, LightBlue, LightMagenta, LightCyan, White,
};

struct Color {
  enum class Kind : uint8_t { Reset, Named, Indexed, Rgb };
  Kind kind = Kind::Reset;  // Reset: the terminal's default colour
  uint8_t a = 0;            // named colour, colour index, or red
  uint8_t g = 0;
  uint8_t b = 0;

  static constexpr Color reset() { return Color{}; }
  static constexpr Color named(NamedColor n) { return Color{Kind::Named, static_cast<uint8_t>(n), 0, 0}; }
  static constexpr Color indexed(uint8_t i) { return Color{Kind::Indexed, i, 0, 0}; }
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color{Kind::Rgb, r, g, b}; }

  // One comparison of the four bytes: frames compare colours cell by cell.
  friend constexpr bool operator==(const Color& x, const Color& y) {
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
  }
};
static_assert(sizeof(Color) == 4);

// Text attributes as a bit set.
enum class Modifier : uint16_t {
  None = 0,
  Bold = 1 << 0,
  Dim = 1 << 1,
  Italic = 1 << 2,
  Underlined = 1 << 3,
  SlowBlink = 1 << 4,
  RapidBlink = 1 << 5,
  Reversed = 1 << 6,
  Hidden = 1 << 7,
  CrossedOut = 1 << 8,
};

constexpr Modifier operator|(Modifier a, Modifier b) {
  return static_cast<Modifier>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
constexpr Modifier operator&(Modifier a, Modifier b) {
  return static_cast<Modifier>(static_cast<uint16_t>(a) & static_cast<uint16_t>(b));
}
constexpr Modifier operator~(Modifier a) { return static_cast<Modifier>(~static_cast<uint16_t>(a) & 0x1ff); }
constexpr Modifier& operator|=(Modifier& a, Modifier b) { return a = a | b; }
constexpr Modifier& operator&=(Modifier& a, Modifier b) { return a = a & b; }
constexpr bool has(Modifier set, Modifier m) { return (set & m) == m && m != Modifier::None; }

// A patch for a cell's look: colours that are set replace the cell's,
// `add` modifiers are switched on and `remove` modifiers off.
struct Style {
  std::optional<Color> fg;
  std::optional<Color> bg;
  Modifier add = Modifier::None;
  Modifier remove = Modifier::None;

  Style& with_fg(Color c) { fg = c; return *this; }
  Style& with_bg(Color c) { bg = c; return *this; }
  Style& with(Modifier m) { add |= m; remove &= ~m; return *this; }
  Style& without(Modifier m) { remove |= m; add &= ~m; return *this; }

  // This style with `other` laid over it.
  Style patch(const Style& other) const {
    Style s = *this;
    if (other.fg) s.fg = other.fg;
    if (other.bg) s.bg = other.bg;
    s.add = (s.add & ~other.remove) | other.add;
    s.remove = (s.remove & ~other.add) | other.remove;
    return s;
  }

  friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace quendral::term
