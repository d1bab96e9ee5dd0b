#pragma once
// The space pool: the worker arena of the disk-space measurement, apart
// from the pool of the name scans (modules/pool, opened on first use).
// Without the module the work runs on the calling thread.

#include <cstddef>
#include <functional>

namespace quendral {

// Runs `body` inside the space pool while the calling thread waits.
void run_on_space_pool(const std::function<void()>& body);

// Runs step(i) for every i below `count` across the pool (called from inside
// it), the range split by halves. Once a step answers false the steps not
// yet begun are left out and the answer is false.
bool map_on_space_pool(std::size_t count, const std::function<bool(std::size_t)>& step);

}  // namespace quendral
