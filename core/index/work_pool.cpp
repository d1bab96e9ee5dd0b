#include "core/index/work_pool.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "core/platform/program_module.h"
#include "pool_module.h"  // modules/pool: the C interface of the module

namespace quendral {
namespace {

struct PoolModule {
  decltype(&quendral_pool_api_version) version = nullptr;
  decltype(&quendral_pool_threads) threads = nullptr;
  decltype(&quendral_pool_run) run = nullptr;
  decltype(&quendral_pool_run_alone) run_alone = nullptr;
  decltype(&quendral_pool_finish) finish = nullptr;
};

// Set once the module is loaded, for the exit handler below.
decltype(&quendral_pool_finish) finish_at_exit = nullptr;

// The workers are ended before the process tears down its libraries: a
// worker still asleep in the pool while the exit runs can be caught half
// way through the runtime's own teardown.
void finish_pool() {
  if (finish_at_exit != nullptr) finish_at_exit();
}

bool fill_module(void* library, PoolModule& m) {
  if (!find_library_function(library, "quendral_pool_api_version", m.version) ||
      !find_library_function(library, "quendral_pool_threads", m.threads) ||
      !find_library_function(library, "quendral_pool_run", m.run) ||
      !find_library_function(library, "quendral_pool_run_alone", m.run_alone) ||
      !find_library_function(library, "quendral_pool_finish", m.finish))
    return false;
  return m.version() == QUENDRAL_POOL_API_VERSION;
}

// The pool is opened the first time work is handed to it; without the
// module every task runs on the calling thread, one after another.
const PoolModule* module() {
  static const std::optional<PoolModule> loaded = []() -> std::optional<PoolModule> {
    PoolModule m;
    if (!load_program_module("libquendral_pool.so", m, fill_module)) return std::nullopt;
    finish_at_exit = m.finish;
    std::atexit(finish_pool);
    return m;
  }();
  return loaded ? &*loaded : nullptr;
}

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

struct AloneRun {
  const std::function<void()>& body;
  std::exception_ptr failure;
};

void run_body(void* context) {
  auto* run = static_cast<AloneRun*>(context);
  try {
    run->body();
  } catch (...) {
    run->failure = std::current_exception();
  }
}

}  // namespace

std::size_t work_pool_threads() {
  const PoolModule* m = module();
  return m ? m->threads() : 1;
}

void run_on_work_pool(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  const PoolModule* m = count == 1 ? nullptr : module();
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
  const PoolModule* m = module();
  if (m == nullptr) return;
  m->run(m->threads(), [](void*, std::size_t) {}, nullptr);
}

void run_in_one_thread_pool(const std::function<void()>& body) {
  const PoolModule* m = module();
  if (m == nullptr) {
    body();
    return;
  }
  AloneRun run{body, {}};
  m->run_alone(run_body, &run);
  if (run.failure) std::rethrow_exception(run.failure);
}

}  // namespace quendral
