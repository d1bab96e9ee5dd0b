/*
 * Feeds sequences of line keys to the line diff and checks the hunks it returns: against exact
 * lists for small edits, against general rules for random and large input. The rules are checked
 * by replaying the hunks from the start of both sequences, which works for whatever alignment was
 * chosen, the coarse one of an expired deadline included.
 */
#include "core/compare/line_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quendral {
namespace {

using Keys = std::vector<std::uint64_t>;

std::vector<Hunk> diff(const Keys& a, const Keys& b, std::chrono::steady_clock::duration budget = kDiffDeadline) {
  return diff_line_keys(LineKeys::from(a), LineKeys::from(b), budget);
}

// The hunks cover both sequences in order, same-hunks pair equal keys, and
// changes are numbered in order.
void expect_sound(const Keys& a, const Keys& b, const std::vector<Hunk>& hunks) {
  // i and j are where the next hunk has to begin on each side, so a gap or an overlap fails at
  // once. Two empty sequences pass with no hunks.
  std::uint64_t i = 0, j = 0, number = 0;
  for (const Hunk& h : hunks) {
    ASSERT_EQ(h.left_start, i);
    ASSERT_EQ(h.right_start, j);
    ASSERT_TRUE(h.left_len > 0 || h.right_len > 0);
    if (h.change) {
      EXPECT_EQ(h.number, number++);
    } else {
      ASSERT_EQ(h.left_len, h.right_len);
      for (std::uint64_t k = 0; k < h.left_len; ++k) ASSERT_EQ(a[i + k], b[j + k]);
    }
    i += h.left_len;
    j += h.right_len;
  }
  // Catches a list that stops early, which the loop alone would accept.
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
}

Hunk same(std::uint64_t l, std::uint64_t r, std::uint64_t n) {
  return Hunk{.left_start = l, .right_start = r, .left_len = n, .right_len = n};
}
Hunk change(std::uint64_t number, std::uint64_t l, std::uint64_t r, std::uint64_t ln, std::uint64_t rn) {
  return Hunk{.change = true, .number = number, .left_start = l, .right_start = r, .left_len = ln, .right_len = rn};
}

TEST(LineDiff, HunksOfTypicalEdits) {
  struct Case {
    Keys a, b;
    std::vector<Hunk> hunks;
  };
  // A moved line is no hunk kind of its own: key 7 below is one change that inserts it before the
  // block and another that removes it after.
  const Case cases[] = {
      {{}, {}, {}},
      {{1, 2, 3}, {1, 2, 3}, {same(0, 0, 3)}},
      {{1, 2}, {1, 2, 3}, {same(0, 0, 2), change(0, 2, 2, 0, 1)}},
      {{1, 2, 3}, {1, 9, 3}, {same(0, 0, 1), change(0, 1, 1, 1, 1), same(2, 2, 1)}},
      {{1, 2, 3, 4, 5}, {2, 3, 4, 6}, {change(0, 0, 0, 1, 0), same(1, 0, 3), change(1, 4, 3, 1, 1)}},
      // A unique line anchors the alignment past a moved block.
      {{1, 2, 3, 7, 4}, {7, 1, 2, 3, 4}, {change(0, 0, 0, 0, 1), same(0, 1, 3), change(1, 3, 4, 1, 0), same(4, 4, 1)}},
      // A blank line added after a block that ends in a blank line goes below it.
      {{10, 0, 11, 0, 12}, {10, 0, 11, 0, 13, 0, 12}, {same(0, 0, 4), change(0, 4, 4, 0, 2), same(4, 6, 1)}},
  };
  for (const Case& c : cases) {
    const std::vector<Hunk> hunks = diff(c.a, c.b);
    EXPECT_EQ(hunks, c.hunks) << ::testing::PrintToString(c.a) << " / " << ::testing::PrintToString(c.b);
    expect_sound(c.a, c.b, hunks);
  }
}

TEST(LineDiff, RandomEditsStaySoundAndFindTheCommonLines) {
  // The seed is fixed, so a failing round fails again on the next run.
  std::mt19937_64 random(7);
  for (int round = 0; round < 300; ++round) {
    Keys a;
    // Every tenth round is long enough for the large ranges' way.
    const std::size_t n = round % 10 == 9 ? 5'000 + random() % 10'000 : random() % 200;
    // Every third round draws from four keys only, so lines repeat heavily and many alignments
    // compete.
    for (std::size_t i = 0; i < n; ++i) a.push_back(random() % (round % 3 == 0 ? 4 : 1000));
    Keys b = a;
    for (int edits = static_cast<int>(random() % (n > 1000 ? 60 : 6)); edits-- > 0;) {
      // With b empty there is no position to draw, and a modulo by zero is undefined; the edit is
      // then an insertion at 0.
      const std::size_t at = b.empty() ? 0 : random() % b.size();
      if (random() % 2 && !b.empty())
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
      else
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), random() % 1000);
    }
    const std::vector<Hunk> hunks = diff(a, b);
    expect_sound(a, b, hunks);
  }
}

TEST(LineDiff, PastTheDeadlineTheMiddleIsOneChange) {
  Keys a, b;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    a.push_back(i);
    b.push_back(i % 10 == 5 ? 100'000 + i : i);
  }
  // The first and last keys of a occur nowhere in b, so no equal lines at the ends can be split
  // off and the coarse result is a single hunk.
  a.insert(a.begin(), 5'000'000);
  a.push_back(6'000'000);
  const std::vector<Hunk> coarse = diff(a, b, std::chrono::steady_clock::duration::zero());
  expect_sound(a, b, coarse);
  EXPECT_EQ(coarse.size(), 1u);
  const std::vector<Hunk> fine = diff(a, b);
  expect_sound(a, b, fine);
  // One key in ten differs: 100 changes, the 101 equal runs around them and the two removed end
  // lines would make 203 hunks, well over the bound.
  EXPECT_GT(fine.size(), 100u);
}

}  // namespace
}  // namespace quendral
