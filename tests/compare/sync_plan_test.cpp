// The sync's plan on small trees: which files count as the same, what a
// replaced folder must hold to be replaced, the summary line, and the
// names a run gives what it moves aside.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "core/compare/sync_plan.h"
#include "core/compare/sync_run.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class SyncPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    fs::create_directories(from);
    fs::create_directories(to);
  }
  void put(const fs::path& p, const std::string& bytes, std::int64_t seconds) {
    fs::create_directories(p.parent_path());
    testing::write_file(p, bytes);
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  SyncPlan plan(bool compare_bytes = false, bool delete_extras = false) {
    StopFlag stop;
    auto made = make_sync_plan({from, to, compare_bytes, delete_extras, 256, 1}, stop, nullptr);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : render(made.error()));
    return made.ok() ? std::move(*made) : SyncPlan{};
  }
  static std::string summary(const SyncPlan& p) {
    std::string out;
    for (const Message& m : sync_plan_summary(p)) out += (out.empty() ? "" : " · ") + render(m);
    return out;
  }
  testing::ScratchDir scratch;
  fs::path from = scratch.path() / "from";
  fs::path to = scratch.path() / "backup";
};

TEST_F(SyncPlanTest, WhichFilesCountAsTheSame) {
  struct Case {
    const char* what;
    std::string from_bytes, to_bytes;
    std::int64_t to_seconds;
    bool compare_bytes;
    std::uint64_t replaces;
  };
  const Case cases[] = {
      {"two seconds apart", "abc", "abc", 1'000'002, false, 0},
      {"three seconds apart", "abc", "abc", 1'000'003, false, 1},
      {"same size and time, other bytes, by size and date", "abc", "xyz", 1'000'000, false, 0},
      {"same size and time, other bytes, by content", "abc", "xyz", 1'000'000, true, 1},
      {"a day apart, same bytes, by content", "abc", "abc", 1'086'400, true, 0},
      {"other size", "abc", "abcd", 1'000'000, false, 1},
  };
  for (const Case& c : cases) {
    put(from / "f", c.from_bytes, 1'000'000);
    put(to / "f", c.to_bytes, c.to_seconds);
    const SyncPlan p = plan(c.compare_bytes);
    EXPECT_EQ(p.replaces, c.replaces) << c.what;
    EXPECT_EQ(p.steps_count, c.replaces) << c.what;
  }
}

TEST_F(SyncPlanTest, FoldersAreReplacedWholeOrNotAtAll) {
  // A file over a folder: one step, with everything inside known.
  put(from / "x", "file", 1'000'000);
  put(to / "x" / "one", "1", 1'000'000);
  put(to / "x" / "two" / "three", "3", 1'000'000);
  // A folder over a file: its step, then its contents copied.
  put(from / "y" / "inside", "i", 1'000'000);
  put(to / "y", "file", 1'000'000);
  // A folder holding a pipe cannot be known whole: left out.
  put(from / "z", "file", 1'000'000);
  fs::create_directories(to / "z" / "deep");
  ASSERT_EQ(::mkfifo((to / "z" / "deep" / "pipe").c_str(), 0600), 0);
  // The sync's own names are not seen on either side.
  fs::create_directories(to / ".quendral-sync-20260101-000000-1-0");
  put(from / ".f.quendral-1-2.tmp", "t", 1'000'000);

  const SyncPlan p = plan();
  ASSERT_EQ(p.rows.size(), 3u);
  EXPECT_EQ(p.rows[0].path, "x");
  EXPECT_EQ(p.rows[0].action, SyncAction::Replace);
  EXPECT_TRUE(p.rows[0].has_count);
  EXPECT_EQ(p.rows[0].count, 3u);
  EXPECT_EQ(p.rows[1].path, "y");
  EXPECT_EQ(p.rows[1].action, SyncAction::Replace);
  EXPECT_EQ(p.rows[2].path, "y/inside");
  EXPECT_EQ(p.rows[2].action, SyncAction::Copy);
  ASSERT_EQ(p.left_out_lines.size(), 1u);
  EXPECT_EQ(render(p.left_out_lines[0]), (to / "z").string() + ": deep/pipe: Not a file nor a folder: left as it is.");
  EXPECT_EQ(summary(p), "3 steps: 1 to copy, 2 to replace, 0 to the bin (5 B to copy) · 1 left out");
}

TEST_F(SyncPlanTest, TheSummaryNamesWhatIsKeptOnlyInTheTarget) {
  put(to / "extra1", "1", 1'000'000);
  fs::create_directories(to / "extra2" / "inside");
  const SyncPlan kept = plan();
  EXPECT_EQ(kept.steps_count, 0u);
  EXPECT_EQ(summary(kept), "0 steps: 0 to copy, 0 to replace, 0 to the bin (0 B to copy) · 2 only in backup: kept");
  const SyncPlan deleting = plan(false, true);
  EXPECT_EQ(deleting.deletes, 2u);
  EXPECT_EQ(deleting.extras, 0u);
}

TEST_F(SyncPlanTest, PairsThatCannotBeMadeAlike) {
  fs::create_directories(from / "inner");
  fs::create_symlink(from, scratch.path() / "link");
  const std::string nested = "One folder is inside the other: they cannot be made alike.";
  EXPECT_EQ(render(*check_sync_pair(from, from / "inner")), nested);
  EXPECT_EQ(render(*check_sync_pair(from / "inner", from)), nested);
  EXPECT_EQ(render(*check_sync_pair(from, scratch.path() / "link")), nested);
  EXPECT_FALSE(check_sync_pair(from, to).has_value());
  // A folder whose name merely begins like the other's is no nesting.
  fs::create_directories(scratch.path() / "from2");
  EXPECT_FALSE(check_sync_pair(from, scratch.path() / "from2").has_value());
  EXPECT_EQ(check_sync_pair(from, scratch.path() / "missing")->key, "sync.not_here");
}

TEST_F(SyncPlanTest, NamesInTheKeptFolderAreCutAtACharacter) {
  EXPECT_EQ(name_in_kept_folder(7, "f"), "7-f");
  // 199 bytes, then a three-byte character across byte 200.
  const std::string long_name = std::string(199, 'a') + "\u20ac" + std::string(98, 'b');
  EXPECT_EQ(name_in_kept_folder(0, long_name), "0-" + std::string(199, 'a'));
  const std::string invalid = std::string(199, 'a') + "\xff\xfe" + std::string(99, 'b');
  EXPECT_EQ(name_in_kept_folder(0, invalid).size(), 202u);
  // Two runs in one second get different folders.
  EXPECT_NE(next_kept_folder_name(), next_kept_folder_name());
}

}  // namespace
}  // namespace quendral
