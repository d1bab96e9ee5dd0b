#include "core/index/work_pool.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

namespace quendral {

std::size_t work_pool_threads() {
  const int n = oneapi::tbb::this_task_arena::max_concurrency();
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}

void run_on_work_pool(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  if (count == 1) {
    task(0);
    return;
  }
  // One task per index: the callers cut their work into a few pieces per
  // thread already, so the pool only has to balance them.
  oneapi::tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { task(i); });
}

void ready_work_pool() {
  oneapi::tbb::parallel_for(std::size_t{0}, work_pool_threads(), [](std::size_t) {});
}

void run_in_one_thread_pool(const std::function<void()>& body) {
  oneapi::tbb::task_arena arena(1);
  arena.execute(body);
}

}  // namespace quendral
