#include "core/platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quendral {

namespace {

// Far enough below the run loop's weight that the loop wins the processor
// at once when it wakes, yet not the idle class: the work still finishes
// on a busy machine.
constexpr int kBackgroundNice = 10;

}  // namespace

bool lower_this_thread_priority() {
  // On Linux the nice value belongs to each thread (the kernel's task) and
  // is inherited by the threads it starts; the process-wide call would move
  // the run loop too.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (now >= kBackgroundNice) return true;
  return ::setpriority(PRIO_PROCESS, tid, kBackgroundNice) == 0;
}

bool run_this_thread_when_idle() {
  // On Linux the policy, too, belongs to the calling thread (id 0) and is
  // inherited by the threads it starts.
  const sched_param param{};
  return ::sched_setscheduler(0, SCHED_IDLE, &param) == 0;
}

}  // namespace quendral
