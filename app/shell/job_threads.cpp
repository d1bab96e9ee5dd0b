/*
 * Keeps one process-wide count of wrapped thread bodies, so that the end of the program can wait
 * for them.
 */
#include "app/shell/job_threads.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace quendral {
namespace {

struct AwaitedCount {
  std::mutex lock;
  std::condition_variable ended;
  std::size_t running = 0;
};

AwaitedCount& awaited() {
  // Never destroyed: a body may still end while the program's end runs.
  static auto* count = new AwaitedCount;
  return *count;
}

// Counts one body while it lives.
struct Counted {
  Counted() {
    std::lock_guard hold(awaited().lock);
    ++awaited().running;
  }
  ~Counted() {
    std::lock_guard hold(awaited().lock);
    --awaited().running;
    awaited().ended.notify_all();
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

}  // namespace

std::function<void()> awaited_at_end(std::function<void()> body) {
  // Shared, because std::function needs a copyable callable and Counted is not; the count rises
  // here, before a thread exists.
  return [body = std::move(body), counted = std::make_shared<Counted>()]() mutable {
    body();
    // The body goes before the count drops, so what it captured is destroyed while the waiter
    // still waits.
    body = nullptr;
    counted.reset();
  };
}

bool wait_for_awaited_bodies(std::chrono::milliseconds limit) {
  AwaitedCount& count = awaited();
  std::unique_lock hold(count.lock);
  return count.ended.wait_for(hold, limit, [&] { return count.running == 0; });
}

}  // namespace quendral
