/*
 * Checks two calls that manage work folders: one makes a new folder beneath the cache home, the
 * other empties an area of entries older than a day. The first test redirects the cache home to a
 * scratch folder, then compares two folders made for the same area. The second builds entries with
 * chosen ages and passes the same `now` to the clearing call, so the result doesn't depend on how
 * long the test takes.
 */
#include "core/fs/cache_work_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Sets access and modification time alike, in whole seconds. A link gets the new time itself, not
// its target.
void set_age(const fs::path& p, std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  timespec t[2];
  t[0].tv_sec = t[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  t[0].tv_nsec = t[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(CacheWorkDir, NewFoldersAreFreshAndDistinct) {
  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", scratch.path().string());
  auto a = new_cache_work_dir("media");
  auto b = new_cache_work_dir("media");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), scratch / "quendral" / "media");
  EXPECT_TRUE(fs::is_directory(*a));
  EXPECT_TRUE(fs::is_empty(*b));
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(a->filename().string().rfind(std::to_string(::getpid()) + "-", 0), 0u);
}

TEST(CacheWorkDir, ClearsWhatIsOlderThanADay) {
  testing::ScratchDir scratch;
  const auto now = std::chrono::system_clock::now();
  const fs::path area = scratch / "area";
  fs::create_directories(area / "two_days" / "inside");
  fs::create_directories(area / "an_hour");
  std::ofstream(area / "old_file") << "x";
  fs::create_directories(area / "future");
  fs::create_directories(scratch / "elsewhere");
  fs::create_directory_symlink(scratch / "elsewhere", area / "old_link");
  // Ages are set after everything is made, because creating "inside" would refresh the time of
  // two_days.
  set_age(area / "two_days", now - std::chrono::hours(48));
  set_age(area / "old_file", now - std::chrono::hours(25));
  set_age(area / "an_hour", now - std::chrono::hours(1));
  set_age(area / "future", now + std::chrono::hours(5));
  set_age(area / "old_link", now - std::chrono::hours(48));

  clear_old_work_dirs(area, now);
  EXPECT_FALSE(fs::exists(area / "two_days"));
  EXPECT_FALSE(fs::exists(area / "old_file"));
  // symlink_status looks at the link itself; a plain exists would also be false for a link left
  // dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(area / "old_link")));
  EXPECT_TRUE(fs::exists(scratch / "elsewhere"));  // the link went, not its target
  EXPECT_TRUE(fs::exists(area / "an_hour"));
  EXPECT_TRUE(fs::exists(area / "future"));
  clear_old_work_dirs(scratch / "no_such_area", now);  // nothing to clear is no fault
}

}  // namespace
}  // namespace quendral
