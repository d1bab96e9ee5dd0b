// The hunks of two key sequences cover both in order and pair only equal
// keys. The input is split at its first 0xFF byte; each byte of each half
// is one line's key, from a small alphabet so that lines repeat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/compare/line_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0xFF, size));
  const std::size_t left_size = split ? static_cast<std::size_t>(split - data) : size / 2;
  const std::size_t right_from = split ? left_size + 1 : left_size;
  quendral::LineKeys left, right;
  for (std::size_t i = 0; i < left_size; ++i) left.push_back(data[i] % 16);
  for (std::size_t i = right_from; i < size; ++i) right.push_back(data[i] % 16);

  // Both a full alignment and one cut short by the deadline.
  const std::chrono::steady_clock::duration budgets[] = {quendral::kDiffDeadline, std::chrono::steady_clock::duration::zero()};
  for (const auto budget : budgets) {
    const std::vector<quendral::Hunk> hunks = quendral::diff_line_keys(left, right, budget);
    std::uint64_t i = 0, j = 0, number = 0;
    for (const quendral::Hunk& h : hunks) {
      if (h.left_start != i || h.right_start != j) std::abort();
      if (h.left_len == 0 && h.right_len == 0) std::abort();
      if (h.change) {
        if (h.number != number++) std::abort();
      } else {
        if (h.left_len != h.right_len) std::abort();
        for (std::uint64_t k = 0; k < h.left_len; ++k)
          if (left[i + k] != right[j + k]) std::abort();
      }
      i += h.left_len;
      j += h.right_len;
    }
    if (i != left.size() || j != right.size()) std::abort();
  }
  return 0;
}
