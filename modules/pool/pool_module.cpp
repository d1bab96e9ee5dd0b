#include "modules/pool/pool_module.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <string>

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

// Names each worker for the time it works in the space arena, and gives it
// its own name back when it leaves (the workers are shared by every arena).
class SpaceThreadNames : public oneapi::tbb::task_scheduler_observer {
 public:
  explicit SpaceThreadNames(oneapi::tbb::task_arena& arena) : task_scheduler_observer(arena) { observe(true); }
  ~SpaceThreadNames() override { observe(false); }

  void on_scheduler_entry(bool is_worker) override {
    if (!is_worker) return;
    char* before = saved_name();
    ::prctl(PR_GET_NAME, before, 0, 0, 0);
    const std::string name = "quendral-space-" + std::to_string(oneapi::tbb::this_task_arena::current_thread_index());
    // The system keeps fifteen bytes of a thread's name.
    ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
  }
  void on_scheduler_exit(bool is_worker) override {
    if (is_worker && saved_name()[0] != '\0') ::prctl(PR_SET_NAME, saved_name(), 0, 0, 0);
  }

 private:
  static char* saved_name() {
    thread_local char name[17] = {};
    return name;
  }
};

// The space pool's limits: one thread for each processor this process may
// run on (its affinity, not the machine's count), and never fewer than two.
// They outlive the arena and are dropped only after the workers have ended:
// dropping the parallelism limit of a process bound to one processor while
// its one worker still lives leaves that worker asleep, and the exit's wait
// for the workers then never ends.
struct SpaceLimits {
  static int thread_count() { return std::max(oneapi::tbb::info::default_concurrency(), 2); }
  // Workers made from now on get the deep stacks the walk of a deep tree
  // needs: it recurses once per folder level.
  oneapi::tbb::global_control stacks{oneapi::tbb::global_control::thread_stack_size, size_t{64} << 20};
  // The workers the arena asks for are allowed, also the second thread of a
  // process bound to one processor: a request over the scheduler's limit
  // makes the library print a warning onto the terminal the program draws.
  oneapi::tbb::global_control parallelism{oneapi::tbb::global_control::max_allowed_parallelism,
                                          static_cast<size_t>(thread_count())};
};

// The space pool: made on first use, ended with the workers at exit.
struct SpaceArena {
  oneapi::tbb::task_arena arena{SpaceLimits::thread_count()};
  SpaceThreadNames names{arena};
};

std::mutex space_lock;
SpaceLimits* space_limits = nullptr;
SpaceArena* space = nullptr;

SpaceArena& space_arena() {
  const std::lock_guard<std::mutex> hold(space_lock);
  if (space == nullptr) {
    if (space_limits == nullptr) space_limits = new SpaceLimits;
    space = new SpaceArena;
    space->arena.initialize();
  }
  return *space;
}

}  // namespace

QUENDRAL_POOL_EXPORT int quendral_pool_api_version(void) {
  attach_scheduler();
  return QUENDRAL_POOL_API_VERSION;
}

QUENDRAL_POOL_EXPORT int quendral_pool_finish(void) {
  // Both of the module's users ask for it at exit: the first call ends the
  // workers, a later one has nothing left to do.
  // A live arena keeps the workers from ending: the space arena goes
  // first, else the workers would outlive the call, still in the middle of
  // whatever they were given. Its limits go last, once no worker is left.
  const std::lock_guard<std::mutex> hold(space_lock);
  delete space;
  space = nullptr;
  bool ended = true;
  if (scheduler != nullptr) {
    oneapi::tbb::task_scheduler_handle* handle = scheduler;
    scheduler = nullptr;
    ended = oneapi::tbb::finalize(*handle, std::nothrow);
    delete handle;
  }
  delete space_limits;
  space_limits = nullptr;
  return ended ? 1 : 0;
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

QUENDRAL_POOL_EXPORT void quendral_pool_space_run(quendral_pool_body body, void* context) {
  attach_scheduler();
  space_arena().arena.execute([&] { body(context); });
}

QUENDRAL_POOL_EXPORT int quendral_pool_map(size_t count, quendral_pool_step step, void* context) {
  oneapi::tbb::task_group_context group;
  std::atomic<bool> ended{false};
  oneapi::tbb::parallel_for(
      oneapi::tbb::blocked_range<size_t>(0, count),
      [&](const oneapi::tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) {
          if (ended.load(std::memory_order_relaxed)) return;
          if (step(context, i) != 0) {
            ended.store(true, std::memory_order_relaxed);
            group.cancel_group_execution();
            return;
          }
        }
      },
      group);
  return ended.load() ? 1 : 0;
}
