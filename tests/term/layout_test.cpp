/*
 * Checks how split divides a rectangle into adjoining pieces by a list of constraints, and the
 * edge arithmetic of Rect. The helper sizes turns a split into plain widths and checks on the way
 * that the pieces adjoin and fill the area, so the table needs to state widths only.
 */
#include "app/term/layout.h"

#include <gtest/gtest.h>

namespace quendral::term {
namespace {

using Sized = Constraint;

// The area starts at 3, 5 and not at the origin, so a split that forgets the offset fails.
std::vector<uint16_t> sizes(uint16_t total, const std::vector<Constraint>& cs) {
  std::vector<uint16_t> out;
  auto rects = split(Rect{3, 5, total, 7}, Direction::Horizontal, cs);
  uint16_t x = 3;
  for (const auto& r : rects) {
    EXPECT_EQ(r.x, x) << "pieces must follow each other without gaps";
    EXPECT_EQ(r.y, 5);
    EXPECT_EQ(r.height, 7);
    x = static_cast<uint16_t>(x + r.width);
    out.push_back(r.width);
  }
  EXPECT_EQ(x, 3 + total) << "pieces must cover the whole area";
  return out;
}

TEST(Split, SharesColumnsByConstraint) {
  using V = std::vector<uint16_t>;
  // With 81 columns each half is 40.5, cut to 40, and the last piece takes the spare column. Fill
  // weights 1 and 2 share the 12 - 3 = 9 free columns as 3 and 6. When space is short, a
  // percentage gives way before a length: 6 + 8 is 4 too many for 10, so the 8 becomes 4.
  struct Case {
    const char* name;
    uint16_t total;
    std::vector<Constraint> cs;
    V want;
  } cases[] = {
      {"halves_even", 80, {Sized::percentage(50), Sized::percentage(50)}, V{40, 40}},
      {"halves_odd_last_gets_extra", 81, {Sized::percentage(50), Sized::percentage(50)}, V{40, 41}},
      {"bands", 24, {Sized::min(0), Sized::length(2), Sized::length(1)}, V{21, 2, 1}},
      {"bands_two_rows", 2, {Sized::min(0), Sized::length(1), Sized::length(1)}, V{0, 1, 1}},
      {"bands_one_row_first_length_kept", 1, {Sized::min(0), Sized::length(1), Sized::length(1)}, V{0, 1, 0}},
      {"bands_no_rows", 0, {Sized::min(0), Sized::length(4), Sized::length(1)}, V{0, 0, 0}},
      {"fill_weights", 12, {Sized::fill(1), Sized::length(3), Sized::fill(2)}, V{3, 3, 6}},
      {"fill_rounding", 10, {Sized::fill(), Sized::fill(), Sized::fill()}, V{3, 3, 4}},
      {"min_grows", 20, {Sized::min(5), Sized::length(4)}, V{16, 4}},
      {"min_kept_over_length", 6, {Sized::min(5), Sized::length(4)}, V{5, 1}},
      {"ratio", 30, {Sized::ratio(1, 3), Sized::fill()}, V{10, 20}},
      {"percent_shrinks_first", 10, {Sized::length(6), Sized::percentage(80)}, V{6, 4}},
      {"max", 20, {Sized::max(5), Sized::fill()}, V{5, 15}},
      {"lengths_only_last_grows", 10, {Sized::length(2), Sized::length(3)}, V{2, 8}},
  };
  for (const auto& c : cases) EXPECT_EQ(sizes(c.total, c.cs), c.want) << c.name;
}

TEST(Split, VerticalSplitsRows) {
  auto r = split(Rect{1, 2, 10, 9}, Direction::Vertical, {Sized::length(2), Sized::fill()});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (Rect{1, 2, 10, 2}));
  // The second piece starts at row 2 + 2 = 4 and gets the remaining 9 - 2 = 7 rows.
  EXPECT_EQ(r[1], (Rect{1, 4, 10, 7}));
  EXPECT_TRUE(split(Rect{0, 0, 5, 5}, Direction::Vertical, {}).empty());
}

TEST(RectMath, EdgesSaturateAndIntersectionsClip) {
  Rect far{65530, 65530, 100, 100};
  // 65530 + 100 doesn't fit in 16 bits, so the edge stops at 65535 instead of wrapping round.
  EXPECT_EQ(far.right(), 65535);
  // The right edge is exclusive: column 65535 lies outside, 65534 is the last one inside.
  EXPECT_FALSE(far.contains(Position{65535, 65531}));
  EXPECT_TRUE(far.contains(Position{65534, 65534}));
  EXPECT_EQ((Rect{0, 0, 10, 10}.intersection(Rect{5, 8, 10, 10})), (Rect{5, 8, 5, 2}));
  EXPECT_TRUE((Rect{0, 0, 3, 3}.intersection(Rect{4, 4, 1, 1})).empty());
  EXPECT_EQ((Rect{2, 2, 5, 4}.inner(1, 1)), (Rect{3, 3, 3, 2}));
  // A margin on both sides needs two columns and there is one; the width must end at zero, not
  // wrap below it.
  EXPECT_TRUE((Rect{2, 2, 1, 4}.inner(1, 1)).empty());
}

}  // namespace
}  // namespace quendral::term
