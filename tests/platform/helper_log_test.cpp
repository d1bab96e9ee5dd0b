// The helper's log lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/helper_log.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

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

TEST(HelperLog, IsEmptiedOnlyWhenOverOneMebibyteAndNeverCreated) {
  testing::ScratchDir dir;
  struct Case {
    std::uint64_t size;
    std::uint64_t after;
  };
  for (const Case c : {Case{1048576, 1048576}, Case{1048577, 0}, Case{10, 10}}) {
    const auto log = dir / "helper.log";
    testing::write_file(log, std::string(c.size, 'x'));
    trim_helper_log(log);
    EXPECT_EQ(std::filesystem::file_size(log), c.after) << c.size;
  }
  trim_helper_log(dir / "missing.log");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.log"));
}

}  // namespace
}  // namespace quendral
