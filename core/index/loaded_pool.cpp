#include "core/index/loaded_pool.h"

#include <cstdlib>
#include <exception>
#include <optional>

#include "core/platform/program_module.h"

namespace quendral {
namespace {

// Set once the module is loaded, for the exit handler below.
decltype(&quendral_pool_finish) finish_at_exit = nullptr;

// The workers are ended before the process tears down its libraries: a
// worker still asleep in the pool while the exit runs can be caught half
// way through the runtime's own teardown.
void finish_pool() {
  if (finish_at_exit != nullptr) finish_at_exit();
}

bool fill_module(void* library, LoadedPool& m) {
  if (!find_library_function(library, "quendral_pool_api_version", m.version) ||
      !find_library_function(library, "quendral_pool_threads", m.threads) ||
      !find_library_function(library, "quendral_pool_run", m.run) ||
      !find_library_function(library, "quendral_pool_run_alone", m.run_alone) ||
      !find_library_function(library, "quendral_pool_space_run", m.space_run) ||
      !find_library_function(library, "quendral_pool_map", m.map) ||
      !find_library_function(library, "quendral_pool_finish", m.finish))
    return false;
  return m.version() == QUENDRAL_POOL_API_VERSION;
}

struct BodyRun {
  const std::function<void()>& body;
  std::exception_ptr failure;
};

void run_body(void* context) {
  auto* run = static_cast<BodyRun*>(context);
  try {
    run->body();
  } catch (...) {
    run->failure = std::current_exception();
  }
}

}  // namespace

const LoadedPool* loaded_pool() {
  static const std::optional<LoadedPool> loaded = []() -> std::optional<LoadedPool> {
    LoadedPool m;
    if (!load_program_module("libquendral_pool.so", m, fill_module)) return std::nullopt;
    finish_at_exit = m.finish;
    std::atexit(finish_pool);
    return m;
  }();
  return loaded ? &*loaded : nullptr;
}

void run_body_through(void (*enter)(quendral_pool_body, void*), const std::function<void()>& body) {
  BodyRun run{body, {}};
  enter(run_body, &run);
  if (run.failure) std::rethrow_exception(run.failure);
}

}  // namespace quendral
