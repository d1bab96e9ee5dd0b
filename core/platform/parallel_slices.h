#pragma once
// Shares a run over 0..n-1 out over a few threads, each working on its own
// contiguous slice. Small runs stay on the calling thread.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/platform/available_parallelism.h"

namespace quendral {

// The number of slices `for_each_slice` cuts a run of `n` into: one per
// `min_slice` items, at most one per processor the process may use (and at
// most 8).
inline std::size_t slice_count(std::size_t n, std::size_t min_slice) {
  const std::size_t wanted = (n + min_slice - 1) / min_slice;
  // The processors are counted (a system call and a few small files) only
  // for a run worth sharing: most runs, a small folder's listing among them,
  // are not.
  if (wanted <= 1) return 1;
  const std::size_t cpus = std::clamp<std::size_t>(available_parallelism().value_or(1), 1, 8);
  return std::min(wanted, cpus);
}

// Calls `work(slice, begin, end)` for every slice of 0..n-1 and returns once
// all are done. The first slice runs on the calling thread. A thread that
// cannot be started leaves its slice to the calling thread.
template <class Work>
void for_each_slice(std::size_t n, std::size_t min_slice, Work work) {
  const std::size_t slices = slice_count(n, min_slice);
  if (slices <= 1) {
    work(std::size_t{0}, std::size_t{0}, n);
    return;
  }
  const std::size_t per = (n + slices - 1) / slices;
  std::vector<std::thread> pool;
  std::vector<std::size_t> left_over;
  pool.reserve(slices - 1);
  for (std::size_t s = 1; s < slices; ++s) {
    const std::size_t begin = std::min(n, s * per), end = std::min(n, (s + 1) * per);
    try {
      pool.emplace_back([&work, s, begin, end] { work(s, begin, end); });
    } catch (...) {
      left_over.push_back(s);
    }
  }
  work(std::size_t{0}, std::size_t{0}, std::min(n, per));
  for (std::size_t s : left_over) work(s, std::min(n, s * per), std::min(n, (s + 1) * per));
  for (auto& t : pool) t.join();
}

}  // namespace quendral
