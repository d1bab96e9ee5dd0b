/*
 * Checks which message sums up a change to the handling of long files, and how its time is worded.
 * The figures for added and given-back files choose the message key, and the time estimate is a
 * message nested in its arguments. Tests compare keys and arguments, not rendered text.
 */
#include "core/index/long_files_summary.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(LongFilesSummary, WordsTheCostOfAChange) {
  EXPECT_EQ(long_files_summary(std::nullopt, false, 0).key, "long.unknown");
  EXPECT_EQ(long_files_summary(LongFilesFigures{}, true, 10).key, "long.none");

  const Message back = long_files_summary(LongFilesFigures{0, 0, 0, 0, 2, 4096}, false, 0);
  EXPECT_EQ(back.key, "long.back");
  EXPECT_EQ(*back.arg("files"), "2");

  // 1,000 passages at 50 ms and 40 MB read at 20 MB a second: 52 seconds.
  const LongFilesFigures more{3, 1000, 1 << 20, 40'000'000, 0, 0};
  const Message with_meaning = long_files_summary(more, true, 50);
  EXPECT_EQ(with_meaning.key, "long.more");
  const Message* time = nullptr;
  // The time is a message of its own inside the argument. 52 seconds is under a minute, so it has
  // the wording without a number.
  for (const MessageArg& a : with_meaning.args)
    if (a.name == "time") time = a.message.get();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->key, "search.meaning_change_moment");
  // Without meaning the passages cost nothing: 2 seconds of reading.
  const Message read_only = long_files_summary(more, false, 50);
  EXPECT_EQ(read_only.key, "long.more_read");

  // Files on both sides, 3 added and 2 given back, call for the combined message.
  EXPECT_EQ(long_files_summary(LongFilesFigures{3, 0, 1, 0, 2, 1}, false, 0).key, "long.both");
}

TEST(LongFilesSummary, TimeEstimatesRoundUpInTheirUnit) {
  struct Case {
    std::uint64_t seconds;
    const char* key;
    const char* n;
  } cases[] = {{50, "search.meaning_change_moment", nullptr}, {60, "search.meaning_change_minutes", "1"},
               {61, "search.meaning_change_minutes", "2"},    {5399, "search.meaning_change_minutes", "90"},
               {5400, "search.meaning_change_hours", "2"},    {7201, "search.meaning_change_hours", "3"}};
  // Minutes begin at 60 seconds and hours at 5,400, and a started unit counts in full: 61 seconds
  // are 2 minutes, 5,400 are 1.5 hours and become 2, 7,201 become 3.
  for (const Case& c : cases) {
    const Message m = format_time_estimate(c.seconds);
    EXPECT_EQ(m.key, c.key) << c.seconds;
    if (c.n) {
      EXPECT_EQ(*m.arg("n"), c.n) << c.seconds;
    }
  }
}

}  // namespace
}  // namespace quendral
