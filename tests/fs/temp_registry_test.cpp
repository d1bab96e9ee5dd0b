/*
 * Tests the journal of folders that may hold temporary items, and the removal of a single file.
 * Each registry writes to a file named after its process id inside the staging folder and keeps it
 * locked while it lives, so the tests use scopes and second registries to show what the lock
 * allows. A registry without a usable journal ignores what is added and reports itself as not
 * enabled.
 */
#include "core/fs/temp_registry.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScratchDir;
using testing::read_file;

TEST(OwnTempNames, AreDotNamesWithTheProgramMark) {
  struct Case {
    const char* name;
    bool own;
  };
  const Case cases[] = {
      {".x.quendral-tmp-4711-0-12345", true},
      {".quendral-tmp-1", true},
      {".part.quendral-tmp", true},
      {"x.quendral-tmp-1", false},  // no leading dot
      {".quendral-tmpfile", false},
      {".quendral-tmp.bak", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_temp_name(c.name), c.own) << c.name;
}

// The inner scope matters: its end destroys the first registry and releases the lock, without
// which the second registry with id 4711 could not open the same journal.
TEST(TempRegistry, WritesEachFolderOnceAndSkipsFoldersInsideOwnItems) {
  ScratchDir scratch;
  const fs::path staging = scratch / "cache" / "staging";
  {
    TempRegistry registry(staging, 4711);
    registry.add("/home/u/docs");
    registry.add("/home/u/docs");
    // The parent folder carries an own temporary name, so this path must not reach the journal
    // read back below.
    registry.add("/home/u/.docs.quendral-tmp-4711-0-12345/sub");
    registry.add("/home/u/quoted \"name\"");
    EXPECT_TRUE(registry.enabled());
    EXPECT_EQ(mode_of(staging), 0700u);

    // The journal is locked while its owner lives.
    int fd = open((staging / "4711").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to one opening of the file, so this second opening conflicts even
    // within the same process. LOCK_NB makes the call fail at once instead of waiting for the
    // registry.
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
  }
  EXPECT_EQ(read_file(staging / "4711"), "\"/home/u/docs\"\n\"/home/u/quoted \\\"name\\\"\"\n");

  // A later process with the same id appends to the journal left behind.
  TempRegistry again(staging, 4711);
  again.add("/other");
  EXPECT_EQ(read_file(staging / "4711"), "\"/home/u/docs\"\n\"/home/u/quoted \\\"name\\\"\"\n\"/other\"\n");
}

TEST(TempRegistry, SwitchesOffWhenTheJournalCannotBeOpened) {
  ScratchDir scratch;
  std::ofstream(scratch / "staging") << "a file, not a folder";
  TempRegistry blocked(scratch / "staging", 1);
  blocked.add("/a");
  EXPECT_FALSE(blocked.enabled());
  EXPECT_EQ(read_file(scratch / "staging"), "a file, not a folder");

  // A journal held by a living process cannot be taken over.
  TempRegistry holder(scratch / "s2", 2);
  holder.add("/a");
  TempRegistry second(scratch / "s2", 2);
  second.add("/b");
  EXPECT_FALSE(second.enabled());
  EXPECT_EQ(read_file(scratch / "s2" / "2"), "\"/a\"\n");

  TempRegistry none(std::nullopt, 3);
  none.add("/a");
  EXPECT_FALSE(none.enabled());
}

TEST(RemoveFileOwned, RemovesALinkItselfAndReportsAMissingFile) {
  ScratchDir scratch;
  std::ofstream(scratch / "target") << "x";
  fs::create_symlink(scratch / "target", scratch / "link");
  EXPECT_TRUE(remove_file_owned(scratch / "link"));
  EXPECT_TRUE(fs::exists(scratch / "target"));
  // symlink_status looks at the link itself, whereas a plain exists would follow it to the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "link")));
  Status again = remove_file_owned(scratch / "link");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().os_code(), ENOENT);
}

}  // namespace
}  // namespace quendral
