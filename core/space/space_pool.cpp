#include "core/space/space_pool.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "core/platform/program_module.h"
#include "pool_module.h"  // modules/pool: the C interface of the module

namespace quendral {
namespace {

struct SpacePoolModule {
  decltype(&quendral_pool_api_version) version = nullptr;
  decltype(&quendral_pool_space_run) space_run = nullptr;
  decltype(&quendral_pool_map) map = nullptr;
  decltype(&quendral_pool_finish) finish = nullptr;
};

// Set once the module is loaded: the workers end before the process tears
// down its libraries.
decltype(&quendral_pool_finish) finish_space_at_exit = nullptr;

void finish_space_pool() {
  if (finish_space_at_exit != nullptr) finish_space_at_exit();
}

bool fill_space_module(void* library, SpacePoolModule& m) {
  if (!find_library_function(library, "quendral_pool_api_version", m.version) ||
      !find_library_function(library, "quendral_pool_space_run", m.space_run) ||
      !find_library_function(library, "quendral_pool_map", m.map) ||
      !find_library_function(library, "quendral_pool_finish", m.finish))
    return false;
  return m.version() == QUENDRAL_POOL_API_VERSION;
}

const SpacePoolModule* space_module() {
  static const std::optional<SpacePoolModule> loaded = []() -> std::optional<SpacePoolModule> {
    SpacePoolModule m;
    if (!load_program_module("libquendral_pool.so", m, fill_space_module)) return std::nullopt;
    finish_space_at_exit = m.finish;
    std::atexit(finish_space_pool);
    return m;
  }();
  return loaded ? &*loaded : nullptr;
}

// What the work threw, thrown again on the calling thread: no exception
// crosses the module's C interface.
struct BodyRun {
  const std::function<void()>& body;
  std::exception_ptr failure;
};

struct MapRun {
  const std::function<bool(std::size_t)>& step;
  std::mutex lock;
  std::exception_ptr failure;
};

void run_space_body(void* context) {
  auto* run = static_cast<BodyRun*>(context);
  try {
    run->body();
  } catch (...) {
    run->failure = std::current_exception();
  }
}

int run_space_step(void* context, std::size_t index) {
  auto* run = static_cast<MapRun*>(context);
  try {
    return run->step(index) ? 0 : 1;
  } catch (...) {
    const std::lock_guard<std::mutex> hold(run->lock);
    if (!run->failure) run->failure = std::current_exception();
    return 1;
  }
}

}  // namespace

void run_on_space_pool(const std::function<void()>& body) {
  const SpacePoolModule* m = space_module();
  if (m == nullptr) {
    body();
    return;
  }
  BodyRun run{body, {}};
  m->space_run(run_space_body, &run);
  if (run.failure) std::rethrow_exception(run.failure);
}

bool map_on_space_pool(std::size_t count, const std::function<bool(std::size_t)>& step) {
  const SpacePoolModule* m = count > 1 ? space_module() : nullptr;
  if (m == nullptr) {
    for (std::size_t i = 0; i < count; ++i)
      if (!step(i)) return false;
    return true;
  }
  MapRun run{step, {}, {}};
  const bool whole = m->map(count, run_space_step, &run) == 0;
  if (run.failure) std::rethrow_exception(run.failure);
  return whole;
}

}  // namespace quendral
