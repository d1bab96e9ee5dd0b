/*
 * Checks that a thread can lower its own scheduling, by nice value or by the idle class, with
 * effect on the threads it then starts but not on the thread that started it.
 */
#include "core/platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace quendral {
namespace {

// On Linux the nice value belongs to a thread, so the kernel's thread id is passed, not the
// process id.
int nice_of_this_thread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(ThreadPriority, LowersTheCallerAndWhatItStartsButNotTheRestOfTheProgram) {
  const int before = nice_of_this_thread();
  int lowered = before;
  int started = before;
  bool done = false;
  std::thread background([&] {
    done = lower_this_thread_priority();
    lowered = nice_of_this_thread();
    std::thread([&] { started = nice_of_this_thread(); }).join();
  });
  background.join();
  ASSERT_TRUE(done);
  EXPECT_GT(lowered, before);
  EXPECT_EQ(started, lowered);
  EXPECT_EQ(nice_of_this_thread(), before);  // the caller's own thread keeps its place
}

TEST(ThreadPriority, TheIdleClassHoldsForTheCallerAndWhatItStartsButNotTheRestOfTheProgram) {
  const int before = ::sched_getscheduler(0);
  int idled = before;
  int started = before;
  bool done = false;
  std::thread background([&] {
    done = run_this_thread_when_idle();
    idled = ::sched_getscheduler(0);
    // Started after the change, so it inherits the class; the 0 stands for the calling thread.
    std::thread([&] { started = ::sched_getscheduler(0); }).join();
  });
  background.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(idled, SCHED_IDLE);
  EXPECT_EQ(started, SCHED_IDLE);
  EXPECT_EQ(::sched_getscheduler(0), before);
}

}  // namespace
}  // namespace quendral
