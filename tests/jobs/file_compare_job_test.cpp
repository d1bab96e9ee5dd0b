/*
 * Runs file compares as background jobs on real scratch files and checks what they publish. Each
 * test starts a job, polls its slot until an outcome is ready, then reads that outcome under the
 * slot's lock.
 */
#include "app/shell/file_compare_job.h"

#include "app/shell/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// Waits, as the view would by looking on every frame, for the outcome.
bool wait_for_outcome(const FileCompareJob& job) {
  // Gives up after 2000 sleeps of 5 ms, so a job that hangs fails the test after roughly ten
  // seconds.
  for (int i = 0; i < 2000; ++i) {
    if (job.slot().ready()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(FileCompareJob, TwoFilesThatDifferInTheirLastByteAreComparedByteByByte) {
  testing::ScratchDir dir;
  Jobs jobs;
  // Three times 1,048,576 plus one, so the differing last byte sits alone at offset 3,145,728.
  std::string bytes(3'145'729, '\0');
  testing::write_file(dir / "a.bin", bytes);
  bytes.back() = 1;
  testing::write_file(dir / "b.bin", bytes);
  FileCompareJob job = start_file_compare(jobs, dir / "a.bin", dir / "b.bin", {});
  EXPECT_EQ(job.kind(), CompareKind::Bytes);
  EXPECT_EQ(job.total(), 2u * 3'145'729);
  ASSERT_TRUE(wait_for_outcome(job));
  std::shared_ptr<ByteCompareFindings> found;
  {
    // Held only to copy the shared pointer, which keeps the findings alive for the polling below.
    std::lock_guard lock(job.slot().lock);
    found = std::get<ByteCompare>(*job.slot().outcome).findings;
  }
  // The outcome can be ready before the comparison has finished, hence a second wait.
  for (int i = 0; i < 2000 && !found->done(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(found->done());
  EXPECT_EQ(found->differing(), 1u);
  EXPECT_EQ(found->first_difference(), 3'145'728u);
  EXPECT_EQ(found->compared(), 3'145'729u);
}

TEST(FileCompareJob, StoppingATextCompareEndsItWithStopped) {
  testing::ScratchDir dir;
  Jobs jobs;
  const std::string lines(2'000'000, '\n');
  testing::write_file(dir / "a.txt", lines);
  testing::write_file(dir / "b.txt", lines);
  FileCompareJob job = start_file_compare(jobs, dir / "a.txt", dir / "b.txt", {});
  job.stop();
  ASSERT_TRUE(wait_for_outcome(job));
  // Held to the end because `failed` points into the slot's outcome.
  std::lock_guard lock(job.slot().lock);
  const auto* failed = std::get_if<CompareFailed>(&*job.slot().outcome);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(render(failed->error), "Stopped");
}

}  // namespace
}  // namespace quendral
