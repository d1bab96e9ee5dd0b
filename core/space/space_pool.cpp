/*
 * Hands work to the pool module through plain function pointers, or does it on the calling thread
 * when there is no module. A mapped step travels as a context pointer to a record on the caller's
 * stack, which also brings back the first exception.
 */
#include "core/space/space_pool.h"

#include <exception>
#include <mutex>

#include "core/index/loaded_pool.h"

namespace quendral {
namespace {

// What a step threw, thrown again on the calling thread: no exception
// crosses the module's C interface.
struct MapRun {
  const std::function<bool(std::size_t)>& step;
  std::mutex lock;
  std::exception_ptr failure;
};

int run_space_step(void* context, std::size_t index) {
  auto* run = static_cast<MapRun*>(context);
  try {
    return run->step(index) ? 0 : 1;
  } catch (...) {
    const std::lock_guard<std::mutex> hold(run->lock);
    // Later exceptions are dropped; the lock is needed because steps may fail on several threads
    // at once.
    if (!run->failure) run->failure = std::current_exception();
    return 1;
  }
}

}  // namespace

void run_on_space_pool(const std::function<void()>& body) {
  const LoadedPool* m = loaded_pool();
  if (m == nullptr) {
    body();
    return;
  }
  run_body_through(m->space_run, body);
}

bool map_on_space_pool(std::size_t count, const std::function<bool(std::size_t)>& step) {
  const LoadedPool* m = count > 1 ? loaded_pool() : nullptr;
  if (m == nullptr) {
    for (std::size_t i = 0; i < count; ++i)
      if (!step(i)) return false;
    return true;
  }
  MapRun run{step, {}, {}};
  const bool whole = m->map(count, run_space_step, &run) == 0;
  // Comes before the return, since false alone would look like an ordinary stop.
  if (run.failure) std::rethrow_exception(run.failure);
  return whole;
}

}  // namespace quendral
