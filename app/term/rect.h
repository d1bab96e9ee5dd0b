#pragma once
// A rectangle of terminal cells and a cell position, in unsigned 16-bit
// counts. Sums that would pass 65,535 stop there.

#include <algorithm>
#include <cstdint>

namespace quendral::term {

struct Position {
  uint16_t x = 0;
  uint16_t y = 0;
  friend constexpr bool operator==(const Position&, const Position&) = default;
};

struct Size {
  uint16_t width = 0;
  uint16_t height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

constexpr uint16_t saturating_add(uint16_t a, uint16_t b) {
  uint32_t s = uint32_t{a} + b;
  return s > 0xffff ? uint16_t{0xffff} : static_cast<uint16_t>(s);
}
constexpr uint16_t saturating_sub(uint16_t a, uint16_t b) { return a > b ? static_cast<uint16_t>(a - b) : 0; }

struct Rect {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;

  constexpr uint16_t left() const { return x; }
  constexpr uint16_t top() const { return y; }
  constexpr uint16_t right() const { return saturating_add(x, width); }    // one past the last column
  constexpr uint16_t bottom() const { return saturating_add(y, height); }  // one past the last row
  constexpr uint32_t area() const { return uint32_t{width} * height; }
  constexpr bool empty() const { return width == 0 || height == 0; }
  constexpr bool contains(Position p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }

  // The part of this rectangle inside `other` (empty when they do not meet).
  constexpr Rect intersection(const Rect& other) const {
    uint16_t l = std::max(left(), other.left()), t = std::max(top(), other.top());
    uint16_t r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
    if (r <= l || b <= t) return Rect{l, t, 0, 0};
    return Rect{l, t, static_cast<uint16_t>(r - l), static_cast<uint16_t>(b - t)};
  }

  // This rectangle shrunk by `h` columns on the left and right and `v` rows
  // at the top and bottom; never of negative size.
  constexpr Rect inner(uint16_t h, uint16_t v) const {
    if (uint32_t{width} < 2u * h || uint32_t{height} < 2u * v) return Rect{x, y, 0, 0};
    return Rect{saturating_add(x, h), saturating_add(y, v), static_cast<uint16_t>(width - 2 * h),
                static_cast<uint16_t>(height - 2 * v)};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quendral::term
