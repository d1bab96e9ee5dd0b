/*
 * Checks that a stop flag acts only on the thread where it is installed, and that a
 * StoppableReader obeys it when it has to go to the file. Scopes install a flag and put the
 * earlier state back when they end. The reader tests share a temporary file of 20000 known bytes,
 * made anew for each test, and pick buffer and read sizes that decide whether bytes come from the
 * buffer or the file.
 */
#include "core/base/stop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/base/stoppable_reader.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

TEST(StopFlag, ThreadWithoutFlagIsNeverStopped) {
  StopFlag other;
  other.request();
  EXPECT_FALSE(stop_requested());
  EXPECT_TRUE(check_stop());
}

TEST(StopFlag, ScopesInstallAndRestore) {
  StopFlag job;
  {
    StopFlagScope scope(job);
    EXPECT_TRUE(check_stop());
    job.request();
    auto s = check_stop();
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().is_stopped());
    {
      UnstoppableScope hidden;  // the roll-back must run to its end
      EXPECT_FALSE(stop_requested());
    }
    EXPECT_TRUE(stop_requested());
    install_stop_flag(std::nullopt);
    EXPECT_FALSE(stop_requested());
    install_stop_flag(job);
  }
  // The scope has ended and the thread has no flag again, so the request made on job no longer
  // counts here.
  EXPECT_FALSE(stop_requested());
  // Another thread does not see this thread's flag.
  StopFlagScope scope(job);
  // Starts as true so that the check fails if the thread does not write its answer.
  bool seen = true;
  std::thread([&] { seen = stop_requested(); }).join();
  EXPECT_FALSE(seen);
}

class StoppableReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quendral-stop-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    path_ = tmpl;
    content_.resize(20000);
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(write(fd, content_.data(), content_.size()), static_cast<ssize_t>(content_.size()));
    close(fd);
  }
  void TearDown() override { unlink(path_.c_str()); }
  StoppableReader open_reader(std::size_t cap = 8192) {
    auto f = open_stoppable_file(path_);
    EXPECT_TRUE(f);
    return StoppableReader(std::move(f).value(), cap);
  }
  std::string path_;
  std::string content_;
};

TEST_F(StoppableReaderTest, WithoutFlagReadsLikeAPlainFile) {
  auto r = open_reader();
  std::string all;
  ASSERT_TRUE(r.read_to_string(all));
  EXPECT_EQ(all, content_);
}

TEST_F(StoppableReaderTest, FlagSetBeforeFirstReadReadsNothing) {
  StopFlag flag;
  flag.request();
  StopFlagScope scope(flag);
  auto r = open_reader();
  std::vector<std::uint8_t> buf(10);
  auto n = stoppable_read(r, buf);
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().is_stopped());
  // The stop came before the buffer was filled, so nothing was taken from the file.
  EXPECT_EQ(r.buffered(), 0u);
}

TEST_F(StoppableReaderTest, BufferedBytesAreStillHandedOutAfterTheStop) {
  StopFlag flag;
  StopFlagScope scope(flag);
  auto r = open_reader(8192);
  std::vector<std::uint8_t> buf(8092);
  ASSERT_EQ(*stoppable_read(r, buf), 8092u);
  // The read wanted less than the buffer holds, so 8192 bytes were fetched and 8192 - 8092 = 100
  // remain.
  EXPECT_EQ(r.buffered(), 100u);
  flag.request();
  std::vector<std::uint8_t> rest(200);
  auto n = stoppable_read(r, rest);
  ASSERT_TRUE(n);
  // A short read: 200 bytes were asked for, but going beyond the 100 buffered ones would need the
  // file, which the stop forbids.
  EXPECT_EQ(*n, 100u);
  auto after = stoppable_read(r, rest);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().is_stopped());
  // stays stopped while the flag is set
  EXPECT_FALSE(stoppable_read(r, rest));
}

TEST_F(StoppableReaderTest, LargeReadIntoEmptyBufferGoesStraightToTheFile) {
  auto r = open_reader(8192);
  std::vector<std::uint8_t> big(10000);
  auto n = stoppable_read(r, big);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 10000u);
  EXPECT_EQ(r.buffered(), 0u);
  EXPECT_EQ(std::string(big.begin(), big.end()), content_.substr(0, 10000));
}

TEST_F(StoppableReaderTest, ReadExactAndEndOfFile) {
  auto r = open_reader(100);
  std::vector<std::uint8_t> part(15000);
  ASSERT_TRUE(r.read_exact(part));
  std::vector<std::uint8_t> more(6000);
  // Only 20000 - 15000 = 5000 bytes are left, so an exact read of 6000 must fail rather than give
  // a part.
  EXPECT_FALSE(r.read_exact(more));
}

}  // namespace
}  // namespace quendral
