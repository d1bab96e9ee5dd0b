// A sync carried out and taken back on trees with the awkward entries: a
// link that points at the target (copied as a link, never followed), a
// read-only folder, a folder replaced by a file and one changed after the
// plan.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "core/compare/sync_plan.h"
#include "core/compare/sync_run.h"
#include "core/compare/sync_undo.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Each entry below a folder: a file's bytes, a link's target, "<dir>" and
// the permission bits for a folder.
std::map<std::string, std::string> entries_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator's default options don't descend into linked folders, so a link to a folder gives
  // one entry and nothing below it. That keeps the walk finite when a link in one tree points at
  // another tree.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    // lstat describes the link itself. With stat, a link to a folder would be recorded as a
    // folder.
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // Folder bits are written in decimal, so 0555 appears as "<dir 365>". A file's own mode and
    // times are not recorded, so two trees that differ only there compare equal.
    if (S_ISLNK(st.st_mode)) out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode)) out[rel] = "<dir " + std::to_string(st.st_mode & 07777) + ">";
    else out[rel] = testing::read_file(it->path());
  }
  return out;
}

// Fixture with two empty trees and a data folder beside them, all under one scratch directory.
// Because the data folder lies outside both trees, entries_below never lists what lands in it.
class SyncRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    fs::create_directories(from);
    fs::create_directories(to);
    fs::create_directories(scratch.path() / "data");
    // By the freedesktop convention the home bin lies under XDG_DATA_HOME, so this has to be set
    // before a test runs a sync that bins something.
    env.set("XDG_DATA_HOME", (scratch.path() / "data").string());
  }
  SyncPlan plan() {
    StopFlag stop;
    // The third value compares by size and date, not by content. The fourth turns on deletion, so
    // an entry found only in the target is planned for the bin.
    auto made = make_sync_plan({from, to, false, true, 256, 1}, stop, nullptr);
    // ASSERT_TRUE returns void and cannot be used in a function that returns a value, so a failure
    // is recorded here and an empty plan is returned.
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : render(made.error()));
    return made.ok() ? std::move(*made) : SyncPlan{};
  }
  // Each message ends in a newline, so an empty result means there were no messages at all, not
  // merely one that rendered as nothing.
  static std::string lines_of(const std::vector<Message>& lines) {
    std::string out;
    for (const Message& m : lines) out += render(m) + "\n";
    return out;
  }
  // Members are initialised in the order they are declared, and from and to are built from
  // scratch's path, so scratch must stay above them.
  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  fs::path from = scratch.path() / "from";
  fs::path to = scratch.path() / "to";
};

TEST_F(SyncRunTest, AwkwardEntriesGoOverAndComeBack) {
  fs::create_directory_symlink(to, from / "to-target");
  // The contents are written before the folder becomes 0555, since an ordinary user could not add
  // them afterwards. A copy meets the same limit: it has to fill the folder before giving it its
  // final mode.
  fs::create_directories(from / "locked" / "deeper");
  testing::write_file(from / "locked" / "deeper" / "f", "inside");
  testing::write_file(from / "was-folder", "now a file");
  fs::create_directories(to / "was-folder" / "sub");
  testing::write_file(to / "was-folder" / "sub" / "old", "old");
  testing::write_file(to / "extra", "extra");
  ::chmod((from / "locked").c_str(), 0555);
  const auto before = entries_below(to);

  const SyncPlan p = plan();
  StopFlag stop;
  auto run = run_sync(p, stop, nullptr);
  ASSERT_TRUE(run.ok()) << render(run.error());
  EXPECT_EQ(lines_of(run->lines), "");
  // Folder modes are part of the comparison, so "locked" must arrive as 0555. Equality also shows
  // that "extra" has gone and that no kept folder remains in the target.
  EXPECT_EQ(entries_below(from), entries_below(to));
  EXPECT_EQ(fs::read_symlink(to / "to-target"), to);
  ASSERT_TRUE(run->undo.sync.has_value());
  EXPECT_TRUE(run->undo.sync->in_bin.has_value());

  // Where the bin gives nothing back (inside a sandbox) the undo says so and
  // touches nothing.
  const auto synced = entries_below(to);
  ASSERT_TRUE(run->undo.sync->kept_folder.has_value());
  EXPECT_EQ(lines_of(undo_sync(*run->undo.sync, BinGivesBack::No)),
            (to / run->undo.sync->kept_folder->name).string() +
                ": the bin here gives nothing back to apps: restore it from the system's bin\n");
  EXPECT_EQ(entries_below(to), synced);

  // The same undo record serves a second time, which works because the refused undo above changed
  // nothing.
  EXPECT_EQ(lines_of(undo_sync(*run->undo.sync)), "");
  EXPECT_EQ(entries_below(to), before);
  ::chmod((from / "locked").c_str(), 0755);
}

TEST_F(SyncRunTest, AFolderChangedAfterThePlanIsLeftWhole) {
  testing::write_file(from / "box", "a file now");
  fs::create_directories(to / "box");
  testing::write_file(to / "box" / "kept", "kept");
  testing::write_file(from / "new", "new");
  const SyncPlan p = plan();
  // Makes sure the folder really was planned for replacement, so that the refusal below comes from
  // the later change and not from the plan.
  ASSERT_EQ(p.replaces, 1u);
  testing::write_file(to / "box" / "added later", "x");

  StopFlag stop;
  auto run = run_sync(p, stop, nullptr);
  ASSERT_TRUE(run.ok());
  // The refusal covers that one entry only: "new" is still copied, which gives one copied and none
  // replaced.
  EXPECT_EQ(lines_of(run->lines), (to / "box").string() + ": Not the same file any more: left as it is.\n");
  EXPECT_EQ(testing::read_file(to / "box" / "kept"), "kept");
  EXPECT_EQ(testing::read_file(to / "box" / "added later"), "x");
  EXPECT_EQ(testing::read_file(to / "new"), "new");
  EXPECT_EQ(run->copied, 1u);
  EXPECT_EQ(run->replaced, 0u);
  // Nothing was moved aside: no kept folder anywhere.
  EXPECT_FALSE(run->undo.sync->kept_folder.has_value());
  for (const auto& e : fs::directory_iterator(to)) EXPECT_FALSE(e.path().filename().string().starts_with(".quendral"));
}

TEST_F(SyncRunTest, AStoppedRunDoesNothingAndLeavesNoKeptFolder) {
  testing::write_file(from / "a", "a");
  testing::write_file(to / "b", "b");
  const SyncPlan p = plan();
  StopFlag stop;
  // The stop is requested before the run begins. The run still returns a result and not an error,
  // with no lines and nothing to undo.
  stop.request();
  auto run = run_sync(p, stop, nullptr);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(lines_of(run->lines), "");
  EXPECT_TRUE(run->undo.items.empty());
  // Without the stop, "a" would have been copied and "b" sent to the bin, since the plan deletes
  // extras.
  EXPECT_EQ(entries_below(to), (std::map<std::string, std::string>{{"b", "b"}}));
}

}  // namespace
}  // namespace quendral
