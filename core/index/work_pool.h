#pragma once
// The process-wide work-stealing pool that the name scans (and the build of
// the name index) share. The calling thread takes part and waits until every
// task is done.

#include <cstddef>
#include <functional>

namespace quendral {

// How many threads the pool runs tasks on, the calling one included.
std::size_t work_pool_threads();

// Runs task(i) for every i in 0..count-1 on the pool and returns when all
// have run. Tasks may run in any order and at the same time.
void run_on_work_pool(std::size_t count, const std::function<void(std::size_t)>& task);

// Makes the calling thread known to the pool and wakes the pool's threads:
// a thread's first run_on_work_pool otherwise pays for both, which on an
// idle machine costs more than a scan of a million names that are in cache.
void ready_work_pool();

// While one lives, run_on_work_pool called on the thread that made it runs
// every task on that thread, one after another, and neither loads nor wakes
// the pool: for work known to be smaller than what that costs.
class WorkOnCallingThread {
 public:
  WorkOnCallingThread();
  ~WorkOnCallingThread();
  WorkOnCallingThread(const WorkOnCallingThread&) = delete;
  WorkOnCallingThread& operator=(const WorkOnCallingThread&) = delete;

 private:
  bool was_;
};

// Runs `body` on the calling thread inside a private pool of one thread:
// whatever it hands to run_on_work_pool runs task after task there, taking
// no thread of the process-wide pool.
void run_in_one_thread_pool(const std::function<void()>& body);

}  // namespace quendral
