/*
 * Builds pairs of small folder trees on disk, compares them on the test's own thread and checks
 * the marks and the summary that come out. A test lays files with fixed times under "l" and "r" of
 * a scratch folder, starts the comparison, then asks for the state of single entries. The
 * comparison is held by the fixture, so marks and summary can be read only once it has been made
 * and run. A new run replaces it together with what it recorded.
 */
#include "core/compare/folder_compare.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "core/i18n/grouped_count.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The times are set after the bytes, since writing would move the modification time to now. A
// failed assertion in here ends this helper, not the test that called it.
void touch_at(const fs::path& p, const std::string& bytes, std::int64_t seconds) {
  fs::create_directories(p.parent_path());
  testing::write_file(p, bytes);
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class FolderCompareTest : public ::testing::Test {
 protected:
  void SetUp() override { set_language("en-GB"); }
  // The job is called directly, so the results are there when this returns. A second call in the
  // same test destroys the earlier comparison, and a reference kept from the first call dangles.
  FolderCompare& run(bool by_content = false, unsigned depth_limit = kFolderCompareDepth) {
    compare = std::make_unique<FolderCompare>(dir / "l", dir / "r", by_content);
    compare->depth_limit = depth_limit;
    folder_compare_job(*compare);
    return *compare;
  }
  // Looks on the left side, index 0; an entry that carries no mark gives nullopt.
  std::optional<FolderEntryState> state(const std::string& name) {
    return folder_compare_mark(*compare, 0, dir / "l" / name);
  }
  std::string summary() {
    std::string out;
    for (const Message& m : compare_summary(compare->results)) out += (out.empty() ? "" : " \u00b7 ") + render(m);
    return out;
  }
  testing::ScratchDir dir;
  std::unique_ptr<FolderCompare> compare;
};

TEST_F(FolderCompareTest, AnExtraFileOnTheLeftAndTwelveEqualOnes) {
  for (int i = 0; i < 12; ++i) {
    touch_at(dir / "l" / ("f" + std::to_string(i)), "abcd", 1'000'000);
    touch_at(dir / "r" / ("f" + std::to_string(i)), "abcd", 1'000'000);
  }
  touch_at(dir / "l" / "extra", "wxyz", 1'000'000);
  // Names of these two shapes are passed over: the summary still counts one file on the left, and
  // neither entry gets a mark.
  touch_at(dir / "l" / ".quendral-sync-20260101-000000-1" / "kept", "x", 1'000'000);
  touch_at(dir / "r" / ".notes.quendral-77-1-2.tmp", "x", 1'000'000);
  run();
  EXPECT_TRUE(compare->results.done);
  // A pair counts once, with the size of one side: 12 files of 4 bytes make 48 B, not 96.
  EXPECT_EQ(summary(), "1 only on the left (4 B) \u00b7 12 the same (48 B)");
  EXPECT_EQ(state("extra"), FolderEntryState::OnlyLeft);
  EXPECT_EQ(folder_compare_mark(*compare, 1, dir / "r" / "f3"), FolderEntryState::Same);
  EXPECT_FALSE(state(".quendral-sync-20260101-000000-1"));
  EXPECT_FALSE(folder_compare_mark(*compare, 1, dir / "r" / ".notes.quendral-77-1-2.tmp"));
  // The name f3 exists on both sides, but this path is not below the left root, so the name alone
  // earns no mark.
  EXPECT_FALSE(folder_compare_mark(*compare, 0, dir / "elsewhere" / "f3"));
  EXPECT_EQ(grouped_count(12345), "12\u202F345");
}

TEST_F(FolderCompareTest, TimesAndBytesDecideAPairOfFiles) {
  struct Case {
    const char* name;
    std::string left;
    std::int64_t left_time;
    std::string right;
    std::int64_t right_time;
    bool by_content;
    FolderEntryState want;
  };
  // Past the first 1 MiB block, the same or one byte apart at the very end.
  const std::string long_text(1'572'864, 'q');
  // As long as long_text, so the size cannot give the difference away; the last byte has to be
  // read.
  const std::string long_changed = long_text.substr(0, long_text.size() - 1) + "r";
  // Without content, equal sizes 2 seconds apart are the same, and 3 seconds make the later side
  // newer. With unequal sizes, 1 second is too close to name a newer side, so the pair is
  // Different, while 86,400 seconds make the right one newer. By content the bytes settle it, even
  // with times a day apart.
  const Case cases[] = {
      {"two_apart", "same", 1'000'000, "same", 1'000'002, false, FolderEntryState::Same},
      {"three_apart", "same", 1'000'003, "same", 1'000'000, false, FolderEntryState::NewerLeft},
      {"sizes_close", "long one", 1'000'000, "short", 1'000'001, false, FolderEntryState::Different},
      {"sizes_a_day", "long one", 1'000'000, "short", 1'086'400, false, FolderEntryState::NewerRight},
      {"one_byte", "abcd", 1'000'000, "abce", 1'000'000, true, FolderEntryState::Different},
      {"bytes_equal", "abcd", 1'000'000, "abcd", 1'086'400, true, FolderEntryState::Same},
      {"second_block_equal", long_text, 1'000'000, long_text, 1'000'000, true, FolderEntryState::Same},
      {"second_block_differs", long_text, 1'000'000, long_changed, 1'000'000, true, FolderEntryState::Different},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "l");
    fs::remove_all(dir / "r");
    touch_at(dir / "l" / c.name, c.left, c.left_time);
    touch_at(dir / "r" / c.name, c.right, c.right_time);
    run(c.by_content);
    EXPECT_EQ(state(c.name), c.want) << c.name;
  }
}

TEST_F(FolderCompareTest, FoldersDeeperThanTheLimitAreMarkedDifferent) {
  // One level more than the walk goes, made a level at a time from an open
  // folder.
  for (const char* side : {"l", "r"}) {
    fs::create_directories(dir / side);
    int fd = ::open((dir / side).c_str(), O_RDONLY | O_DIRECTORY);
    // A failed openat leaves fd negative and ends the loop; the assertion after it then reports
    // the failure.
    for (unsigned i = 0; i < kFolderCompareDepth + 1 && fd >= 0; ++i) {
      ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  run();
  EXPECT_TRUE(compare->results.too_deep);
  // Both trees are equal, yet the mark set at the limit reaches the topmost entry: what was not
  // compared must not pass as the same.
  EXPECT_EQ(state("d"), FolderEntryState::Different);
  EXPECT_EQ(summary(), "folders deeper than 1024 levels not compared (marked different)");
  // One level more allowed, the same trees are the same.
  run(false, kFolderCompareDepth + 2);
  EXPECT_FALSE(compare->results.too_deep);
  EXPECT_EQ(summary(), "The folders are the same");
}

TEST_F(FolderCompareTest, AStoppedWalkKeepsWhatItRecorded) {
  touch_at(dir / "l" / "a", "x", 1'000'000);
  fs::create_directories(dir / "r");
  // Set up by hand, because run() would finish the job before a stop could be requested.
  compare = std::make_unique<FolderCompare>(dir / "l", dir / "r", false);
  compare->stop.request();
  folder_compare_job(*compare);
  // A stopped walk is done as well, so done alone does not mean that the folders were compared to
  // the end.
  EXPECT_TRUE(compare->results.done);
  EXPECT_TRUE(compare->results.stopped);
  EXPECT_TRUE(compare->results.states.empty());
}

}  // namespace
}  // namespace quendral
