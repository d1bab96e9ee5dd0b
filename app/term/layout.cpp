/*
 * Sizes the pieces of a rectangle along one axis, then lays them end to end. The asks of the
 * constraints are summed first; the sum decides whether pieces grow or shrink, and an exact sum
 * skips both steps. Either step leaves sizes that add up to the total, which the placing at the
 * end relies on.
 */
#include "app/term/layout.h"

#include <algorithm>

namespace quendral::term {

namespace {

using Kind = Constraint::Kind;

uint64_t asked(const Constraint& c, uint64_t total) {
  switch (c.kind) {
    case Kind::Length: return c.a;
    case Kind::Percentage: return total * std::min<uint32_t>(c.a, 100) / 100;
    // A ratio above one is capped at the whole: 3/2 of 80 gives 120, cut to 80. A zero denominator
    // asks for nothing.
    case Kind::Ratio: return c.b == 0 ? 0 : std::min<uint64_t>(total * c.a / c.b, total);
    case Kind::Min: return c.a;
    case Kind::Max: return c.a;
    case Kind::Fill: return 0;
  }
  return 0;
}

// Shrink order: 0 first.
int shrink_rank(Kind k) {
  switch (k) {
    case Kind::Percentage: case Kind::Ratio: case Kind::Max: case Kind::Fill: return 0;
    case Kind::Length: return 1;
    case Kind::Min: return 2;
  }
  return 0;
}

}  // namespace

std::vector<Rect> split(Rect area, Direction direction, const std::vector<Constraint>& constraints) {
  std::vector<Rect> out;
  if (constraints.empty()) return out;
  const bool horizontal = direction == Direction::Horizontal;
  const uint64_t total = horizontal ? area.width : area.height;
  const size_t n = constraints.size();

  std::vector<uint64_t> size(n);
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += size[i] = asked(constraints[i], total);

  if (sum < total) {
    uint64_t extra = total - sum;
    uint64_t weights = 0;
    for (const auto& c : constraints)
      if (c.kind == Kind::Fill) weights += c.a;
      else if (c.kind == Kind::Min) weights += 1;
    if (weights == 0) {
      size[n - 1] += extra;
    } else {
      // Share by weight; what rounding leaves (fewer than the growers) goes
      // one each to the growers from the last backwards.
      uint64_t given = 0;
      for (size_t i = 0; i < n; ++i) {
        const auto& c = constraints[i];
        uint64_t w = c.kind == Kind::Fill ? c.a : c.kind == Kind::Min ? 1 : 0;
        uint64_t share = extra * w / weights;
        size[i] += share;
        given += share;
      }
      // One pass is enough, since rounding loses less than one cell per grower. Three fills of
      // weight 1 sharing 10 get 3 each, and the last takes the tenth.
      for (size_t i = n; i-- > 0 && given < extra;) {
        const auto& c = constraints[i];
        bool grows = (c.kind == Kind::Fill && c.a > 0) || c.kind == Kind::Min;
        if (grows) {
          ++size[i];
          ++given;
        }
      }
    }
  } else if (sum > total) {
    uint64_t over = sum - total;
    // With 10 cells, a length of 8 and a minimum of 5 are 3 over: rank 0 finds nothing, rank 1
    // cuts the length to 5, and the minimum stays.
    for (int rank = 0; rank <= 2 && over > 0; ++rank)
      for (size_t i = n; i-- > 0 && over > 0;) {
        if (shrink_rank(constraints[i].kind) != rank) continue;
        uint64_t cut = std::min(size[i], over);
        size[i] -= cut;
        over -= cut;
      }
  }

  uint16_t pos = horizontal ? area.x : area.y;
  for (size_t i = 0; i < n; ++i) {
    // No size exceeds the total by now, though an ask may have been far larger.
    auto len = static_cast<uint16_t>(size[i]);
    if (horizontal)
      out.push_back(Rect{pos, area.y, len, area.height});
    else
      out.push_back(Rect{area.x, pos, area.width, len});
    pos = saturating_add(pos, len);
  }
  return out;
}

}  // namespace quendral::term
