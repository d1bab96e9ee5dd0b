#pragma once
// The alignment of two files' lines, computed on their 64-bit line keys
// alone: a histogram diff of what lies between the common start and end,
// under a deadline after which the rest is aligned coarsely, then compacted
// so that a change slides to where it meets a change on the other side.

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/compare/paged_array.h"

namespace quendral {

// Which side a change was copied from in the compare view.
enum class Copied : std::uint8_t { None, Left, Right };

// A run of lines: the same on both sides (equal lengths), or a change.
// Hunks cover both files completely and in order.
struct Hunk {
  bool change = false;
  std::uint64_t number = 0;  // changes are numbered 0, 1, 2, …; same-hunks carry 0
  Copied copied = Copied::None;
  std::uint64_t left_start = 0;
  std::uint64_t right_start = 0;
  std::uint64_t left_len = 0;
  std::uint64_t right_len = 0;
  bool operator==(const Hunk&) const = default;
};

using LineKeys = PagedArray<std::uint64_t>;

inline constexpr std::chrono::seconds kDiffDeadline{5};

// The hunks of two key sequences; lines pair up only where their keys are
// equal. Work past `budget` (on the monotonic clock) aligns what is left
// as one change per open range.
std::vector<Hunk> diff_line_keys(const LineKeys& left, const LineKeys& right,
                                 std::chrono::steady_clock::duration budget = kDiffDeadline);

}  // namespace quendral
