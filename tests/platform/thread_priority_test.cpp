#include "core/platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace quendral {
namespace {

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

}  // namespace
}  // namespace quendral
