#pragma once
// Splitting a rectangle into rows or columns by constraints.

#include <cstdint>
#include <vector>

#include "app/term/rect.h"

namespace quendral::term {

enum class Direction : uint8_t { Horizontal, Vertical };  // left to right, top to bottom

struct Constraint {
  enum class Kind : uint8_t { Length, Percentage, Ratio, Min, Max, Fill };
  Kind kind = Kind::Fill;
  uint32_t a = 1;  // the length, percentage, minimum, maximum, numerator or fill weight
  uint32_t b = 1;  // the ratio's denominator

  static constexpr Constraint length(uint32_t n) { return {Kind::Length, n, 1}; }
  static constexpr Constraint percentage(uint32_t p) { return {Kind::Percentage, p, 1}; }
  static constexpr Constraint ratio(uint32_t num, uint32_t den) { return {Kind::Ratio, num, den}; }
  static constexpr Constraint min(uint32_t n) { return {Kind::Min, n, 1}; }
  static constexpr Constraint max(uint32_t n) { return {Kind::Max, n, 1}; }
  static constexpr Constraint fill(uint32_t weight = 1) { return {Kind::Fill, weight, 1}; }
};

// Splits `area` into one piece per constraint, in order, without gaps.
//
// Every piece first gets what its constraint asks for: a length its length,
// a percentage or ratio its share of the whole (rounded down), a minimum its
// minimum, a maximum its maximum, a fill nothing. Columns or rows left over
// go to the fills (by weight) and minimums; when there are none, to the last
// piece. When the asks add up to more than there is, pieces lose what they
// asked for from the last piece backwards: first the shares and maximums,
// then the lengths, then the minimums. The pieces always cover `area` exactly.
std::vector<Rect> split(Rect area, Direction direction, const std::vector<Constraint>& constraints);

}  // namespace quendral::term
