#include "modules/pool/pool_module.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <mutex>
#include <new>

#define QUENDRAL_POOL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The handle that lets the exit wait for the workers: taken before the pool
// first runs anything, so every worker the pool starts is counted by it.
std::once_flag attached;
oneapi::tbb::task_scheduler_handle* scheduler = nullptr;

void attach_scheduler() {
  std::call_once(attached, [] {
    scheduler = new oneapi::tbb::task_scheduler_handle(oneapi::tbb::attach{});
  });
}

}  // namespace

QUENDRAL_POOL_EXPORT int quendral_pool_api_version(void) {
  attach_scheduler();
  return QUENDRAL_POOL_API_VERSION;
}

QUENDRAL_POOL_EXPORT int quendral_pool_finish(void) {
  if (scheduler == nullptr) return 1;
  return oneapi::tbb::finalize(*scheduler, std::nothrow) ? 1 : 0;
}

QUENDRAL_POOL_EXPORT size_t quendral_pool_threads(void) {
  const int n = oneapi::tbb::this_task_arena::max_concurrency();
  return n > 0 ? static_cast<size_t>(n) : 1;
}

QUENDRAL_POOL_EXPORT void quendral_pool_run(size_t count, quendral_pool_task task, void* context) {
  oneapi::tbb::parallel_for(size_t{0}, count, [&](size_t i) { task(context, i); });
}

QUENDRAL_POOL_EXPORT void quendral_pool_run_alone(quendral_pool_body body, void* context) {
  oneapi::tbb::task_arena arena(1);
  arena.execute([&] { body(context); });
}
