/*
 * Runs the byte compare worker on scratch files and checks the findings it leaves: whether it
 * finished, how many bytes differ, where the first difference lies and how far it got. The fixture
 * writes two files, passes their paths and sizes to the worker on the calling thread and returns
 * the findings, so a test can read them without waiting. The last test calls read_bytes_at on an
 * open file directly.
 */
#include "core/compare/byte_compare.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class ByteCompareTest : public ::testing::Test {
 protected:
  // Compares two files on this thread, with the sizes they have now.
  ByteCompareFindings& run(const std::string& a, const std::string& b) {
    testing::write_file(dir / "a", a);
    testing::write_file(dir / "b", b);
    return run_files(dir / "a", dir / "b", a.size(), b.size());
  }
  ByteCompareFindings& run_files(const fs::path& a, const fs::path& b, std::uint64_t a_size, std::uint64_t b_size) {
    // New findings go in with each run, so counts from an earlier one cannot carry over. The
    // returned reference points into what this member holds, and the next run replaces it: read
    // the earlier findings first.
    compare = ByteCompare{.left = a, .right = b, .left_size = a_size, .right_size = b_size,
                          .findings = std::make_shared<ByteCompareFindings>()};
    compare_bytes_worker(compare, stop);
    return *compare.findings;
  }
  testing::ScratchDir dir;
  StopFlag stop;
  ByteCompare compare;
};

TEST_F(ByteCompareTest, CountsDifferencesAndTheFirstOne) {
  struct Case {
    std::string a, b;
    std::uint64_t differing, first, compared;
  };
  const std::string big(3 * kByteCompareBlock + 1, 'q');
  std::string big_changed = big;
  big_changed.back() = 'r';
  // Bytes past the shorter file count as differing, and compared goes up to the longer length: 10
  // bytes against 20 give 10 differing, the first at 10, and 20 compared. The big pair differs in
  // its last byte, which stands alone in a fourth block, so its offset is right only if the
  // earlier blocks are added in.
  const Case cases[] = {
      {"", "", 0, kNoDifference, 0},
      {"", "hello", 5, 0, 5},
      {"same", "same", 0, kNoDifference, 4},
      {"abcd", "abXd", 1, 2, 4},
      {"0123456789", "0123456789" + std::string(10, '+'), 10, 10, 20},
      {big, big_changed, 1, 3 * kByteCompareBlock, big.size()},
  };
  for (const Case& c : cases) {
    ByteCompareFindings& found = run(c.a, c.b);
    EXPECT_TRUE(found.done());
    EXPECT_FALSE(found.failure());
    EXPECT_EQ(found.differing(), c.differing);
    EXPECT_EQ(found.first_difference(), c.first);
    EXPECT_EQ(found.compared(), c.compared);
  }
}

TEST_F(ByteCompareTest, AStopLeavesItUndoneAtABlockBoundary) {
  stop.request();
  ByteCompareFindings& found = run(std::string(3 * kByteCompareBlock, 'a'), std::string(3 * kByteCompareBlock, 'a'));
  EXPECT_FALSE(found.done());
  EXPECT_FALSE(found.failure());
  // Zero passes as well; what must not happen is a count that ends inside a block.
  EXPECT_EQ(found.compared() % kByteCompareBlock, 0u);
}

TEST_F(ByteCompareTest, AFileThatCannotBeReadFailsWithTheSystemsError) {
  testing::write_file(dir / "a", "abc");
  ByteCompareFindings& found = run_files(dir / "a", dir / "gone", 3, 3);
  EXPECT_FALSE(found.done());
  ASSERT_TRUE(found.failure());
  EXPECT_EQ(found.failure()->os_code(), ENOENT);
  EXPECT_EQ(found.failure()->detail(), (dir / "gone").string());
  // A folder opens but cannot be read.
  ByteCompareFindings& folder = run_files(dir / "a", dir.path(), 3, 3);
  ASSERT_TRUE(folder.failure());
  EXPECT_EQ(folder.failure()->os_code(), EISDIR);
}

TEST_F(ByteCompareTest, BytesAFileLostMeanwhileAreNotTheSame) {
  testing::write_file(dir / "a", std::string(100, 'z'));
  testing::write_file(dir / "b", std::string(60, 'z'));  // was 100 bytes when the compare started
  // Both sizes say 100, but b now holds 60 bytes. Bytes 60 to 99 of a have no partner, which gives
  // 40 differing with the first at 60, and the run still ends as done instead of failing.
  ByteCompareFindings& found = run_files(dir / "a", dir / "b", 100, 100);
  EXPECT_TRUE(found.done());
  EXPECT_EQ(found.differing(), 40u);
  EXPECT_EQ(found.first_difference(), 60u);
}

TEST(ReadBytesAt, ReadsFromTheOffsetUpToTheEnd) {
  testing::ScratchDir dir;
  testing::write_file(dir / "f", "0123456789");
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(*read_bytes_at(fd, 3, 4), "3456");
  // A read that meets the end returns what is left, here two of the four bytes asked for, and one
  // that starts past the end returns an empty string, not an error.
  EXPECT_EQ(*read_bytes_at(fd, 8, 4), "89");
  EXPECT_EQ(*read_bytes_at(fd, 20, 4), "");
  ::close(fd);
}

}  // namespace
}  // namespace quendral
