// The pinned steps a sync and its undo are made of: each refuses what is no
// longer the entry it was told of, never follows a link in the name it is
// given, and never puts anything over an existing name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/fs/sync_steps.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

std::string step_refusal(const Error& e) { return std::string(refusal_key(e)); }

class SyncStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir);
    auto pinned = pin_root_dir(dir);
    ASSERT_TRUE(pinned.ok());
    root = std::move(*pinned);
  }
  EntryFacts facts(const std::string& name) {
    auto f = stat_in_pinned_dir(root.get(), name);
    EXPECT_TRUE(f.ok()) << name;
    return f.ok() ? *f : EntryFacts{};
  }
  testing::ScratchDir scratch;
  fs::path dir = scratch.path() / "root";
  PinnedFd root;
};

TEST_F(SyncStepsTest, FoldersAreOpenedOnlyWhileTheyAreTheOnesRecorded) {
  // The root is made canonical, so a link on the way is followed.
  fs::create_symlink(dir, scratch.path() / "via");
  auto via = pin_root_dir(scratch.path() / "via");
  ASSERT_TRUE(via.ok());
  EXPECT_EQ(stat_pinned_fd(via->get())->id.ino, stat_pinned_fd(root.get())->id.ino);

  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const EntryFacts real = facts("real");
  auto link = open_child_dir_pinned(root.get(), "link", real.id, true);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(step_refusal(link.error()), "pinned.link");

  // Entries added change the folder's change time: refused unless only
  // the identity counts.
  ::usleep(20000);
  testing::write_file(dir / "real" / "new", "x");
  auto strict = open_child_dir_pinned(root.get(), "real", real.id, false);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(step_refusal(strict.error()), "pinned.changed");
  EXPECT_TRUE(open_child_dir_pinned(root.get(), "real", real.id, true).ok());

  // Another folder under the same name is not the one recorded.
  fs::rename(dir / "real", dir / "old");
  fs::create_directories(dir / "real");
  auto other = open_child_dir_pinned(root.get(), "real", real.id, true);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(step_refusal(other.error()), "pinned.changed");
}

TEST_F(SyncStepsTest, NamesComeInByteOrderAndNothingIsPutOverATakenName) {
  for (const char* n : {"b", "B", "a", "ab"}) testing::write_file(dir / n, n);
  auto names = read_dir_names(root.get());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"B", "a", "ab", "b"}));

  // A taken name, even a dangling link, is never replaced.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  Status onto_link = rename_if_free(root.get(), "a", root.get(), "dangling");
  ASSERT_FALSE(onto_link.ok());
  EXPECT_EQ(step_refusal(onto_link.error()), "sync.taken");
  const EntryFacts a = facts("a");
  Status placed = sync_place_entry(root.get(), "a", a.id, false, root.get(), "b");
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(step_refusal(placed.error()), "sync.taken");
  EXPECT_EQ(testing::read_file(dir / "b"), "b");
  auto made = make_private_dir(root.get(), "ab");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(step_refusal(made.error()), "sync.taken");
  EXPECT_EQ(testing::read_file(dir / "ab"), "ab");

  // A free name takes the entry; a changed entry is not moved.
  ASSERT_TRUE(sync_place_entry(root.get(), "a", a.id, false, root.get(), "moved").ok());
  EXPECT_EQ(testing::read_file(dir / "moved"), "a");
  const EntryFacts b = facts("b");
  ::usleep(20000);
  ::chmod((dir / "b").c_str(), 0600);
  Status changed = sync_place_entry(root.get(), "b", b.id, false, root.get(), "b2");
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(step_refusal(changed.error()), "pinned.changed");
  EXPECT_TRUE(sync_place_entry(root.get(), "b", b.id, true, root.get(), "b2").ok());

  auto fresh = make_private_dir(root.get(), "private");
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(stat_pinned_fd(fresh->get())->perm, 0700u);
}

TEST_F(SyncStepsTest, RemovalTakesOnlyWhatIsStillAsRecorded) {
  testing::write_file(dir / "f", "bytes");
  const EntryFacts f = facts("f");
  struct timespec times[2] = {{UTIME_OMIT, 0}, {f.mtime.sec, static_cast<long>(f.mtime.nsec) + 1}};
  if (times[1].tv_nsec >= 1'000'000'000) times[1] = {f.mtime.sec + 1, 0};
  ASSERT_EQ(::utimensat(root.get(), "f", times, AT_SYMLINK_NOFOLLOW), 0);
  Status touched = remove_pinned_entry(root.get(), "f", f);
  ASSERT_FALSE(touched.ok());
  EXPECT_EQ(step_refusal(touched.error()), "pinned.changed");
  EXPECT_TRUE(remove_pinned_entry(root.get(), "f", facts("f")).ok());
  EXPECT_FALSE(fs::exists(dir / "f"));

  fs::create_directories(dir / "d");
  const EntryFacts d = facts("d");
  testing::write_file(dir / "d" / "inside", "x");
  Status full = remove_pinned_entry(root.get(), "d", d);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().os_code(), ENOTEMPTY);
}

TEST_F(SyncStepsTest, TheLongestLinkTargetIsReadWhole) {
  const std::string target(4095, 'x');
  auto made = make_link_checked(root.get(), "l4095", target);
  ASSERT_TRUE(made.ok());
  auto read = read_link_checked(root.get(), "l4095", made->id);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, target);
  auto again = make_link_checked(root.get(), "l4095", "y");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(step_refusal(again.error()), "sync.taken");
}

}  // namespace
}  // namespace quendral
