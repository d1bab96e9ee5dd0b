#include "core/platform/available_parallelism.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string_view>

namespace quendral {
namespace {

TEST(AvailableParallelism, AControlGroupsQuotaCountsWholeProcessorsRoundedUp) {
  struct Case {
    std::string_view cpu_max;
    std::optional<unsigned> processors;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},  // no limit
      {"200000 100000\n", 2u},
      {"150000 100000", 2u},
      {"50000 100000\n", 1u},  // half a processor's time still runs a thread
      {"1 100000", 1u},
      {"", std::nullopt},
      {"100000", std::nullopt},
      {"0 100000", std::nullopt},
      {"100000 0", std::nullopt},
      {"-5 100000", std::nullopt},
      {"12x 100000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cpu_max_processors(c.cpu_max), c.processors) << c.cpu_max;
}

// The processors a thread is kept to count, not the machine's: a thread
// held to one of them is told one, and all of them again once let go.
TEST(AvailableParallelism, FollowsTheThreadsAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const std::optional<unsigned> before = available_parallelism();
  ASSERT_TRUE(before);
  EXPECT_LE(*before, static_cast<unsigned>(CPU_COUNT(&all)));
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two processors";
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(available_parallelism(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(available_parallelism(), before);
}

}  // namespace
}  // namespace quendral
