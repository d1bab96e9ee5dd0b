// The helper's log lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/helper_log.h"

namespace quendral {
namespace {

TEST(HelperLog, ALineIsLedByTheTimeAndTheVersion) {
  const std::string line = helper_log_line("the file-name index is not saved to /x: No space", 1'700'000'000);
  // "YYYY-MM-DD HH:MM:SS " in local time, then the rest.
  ASSERT_GT(line.size(), 20u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line.substr(19), " quendral 2.34.0: the file-name index is not saved to /x: No space\n");
}

TEST(HelperLog, ALineGivenOnceIsWrittenOnce) {
  ::testing::internal::CaptureStderr();
  log_once("said once: a test line");
  log_once("said once: a test line");
  log_once("said once: another test line");
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
  EXPECT_NE(written.find(": said once: a test line\n"), std::string::npos);
}

}  // namespace
}  // namespace quendral
