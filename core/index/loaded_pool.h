#pragma once
// The pool module (modules/pool, oneTBB) as this process opened it: once,
// the first time work is handed to it, with its workers ended before the
// process tears down its libraries. The name scans and the space
// measurement share it.

#include <functional>

#include "pool_module.h"  // modules/pool: the C interface of the module

namespace quendral {

struct LoadedPool {
  decltype(&quendral_pool_api_version) version = nullptr;
  decltype(&quendral_pool_threads) threads = nullptr;
  decltype(&quendral_pool_run) run = nullptr;
  decltype(&quendral_pool_run_alone) run_alone = nullptr;
  decltype(&quendral_pool_space_run) space_run = nullptr;
  decltype(&quendral_pool_map) map = nullptr;
  decltype(&quendral_pool_finish) finish = nullptr;
};

// None when the module cannot be opened or is of another version: the work
// then runs on the calling thread.
const LoadedPool* loaded_pool();

// Runs `body` through `enter` (a module function that calls it back once),
// and throws again here what it threw: no exception crosses the module's C
// interface.
void run_body_through(void (*enter)(quendral_pool_body, void*), const std::function<void()>& body);

}  // namespace quendral
