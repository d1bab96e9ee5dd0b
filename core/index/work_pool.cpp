#include "core/index/work_pool.h"

#include <exception>
#include <mutex>

#include "core/index/loaded_pool.h"

namespace quendral {
namespace {

// What a task threw, kept to be thrown again on the calling thread: no
// exception crosses the module's C interface.
struct PoolRun {
  const std::function<void(std::size_t)>& task;
  std::mutex lock;
  std::exception_ptr failure;
};

void run_task(void* context, std::size_t index) {
  auto* run = static_cast<PoolRun*>(context);
  try {
    run->task(index);
  } catch (...) {
    const std::lock_guard<std::mutex> hold(run->lock);
    if (!run->failure) run->failure = std::current_exception();
  }
}

thread_local bool on_calling_thread = false;

}  // namespace

WorkOnCallingThread::WorkOnCallingThread() : was_(on_calling_thread) { on_calling_thread = true; }

WorkOnCallingThread::~WorkOnCallingThread() { on_calling_thread = was_; }

std::size_t work_pool_threads() {
  const LoadedPool* m = loaded_pool();
  return m ? m->threads() : 1;
}

void run_on_work_pool(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  const LoadedPool* m = count == 1 || on_calling_thread ? nullptr : loaded_pool();
  if (m == nullptr) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  // One task per index: the callers cut their work into a few pieces per
  // thread already, so the pool only has to balance them.
  PoolRun run{task, {}, {}};
  m->run(count, run_task, &run);
  if (run.failure) std::rethrow_exception(run.failure);
}

void ready_work_pool() {
  const LoadedPool* m = loaded_pool();
  if (m == nullptr) return;
  m->run(m->threads(), [](void*, std::size_t) {}, nullptr);
}

void run_in_one_thread_pool(const std::function<void()>& body) {
  const LoadedPool* m = loaded_pool();
  if (m == nullptr) {
    body();
    return;
  }
  run_body_through(m->run_alone, body);
}

}  // namespace quendral
