/*
 * Checks the state of a CVS working copy as read from the files in its CVS folders, with neither a
 * server nor a repository present. Entries gives each file's revision and the time it was last in
 * step, and a file counts as changed when its time on disk differs. The tests write these files by
 * hand, set file times with set_time and look up single paths with cvs_state.
 */
#include "core/vcs/cvs_status.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/vcs/cvs_backend.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;

// An empty result means that the path is not in the status at all, which is how an unchanged file
// appears. Keys are full paths, so the spelling has to match the root's.
std::optional<PathStateKind> cvs_state(const WorkTreeStatus& status, const fs::path& path) {
  auto it = status.paths.find(path.native());
  if (it == status.paths.end()) return std::nullopt;
  return it->second.state;
}

void set_time(const fs::path& path, std::int64_t seconds) {
  // The first entry is the access time, which is left alone; the second is the modification time
  // that the status compares.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CvsStatus, EntryTimes) {
  // The name of the weekday is not checked, but the month has to be spelled exactly. Hours may run
  // over, so 25:00:00 is 90000 seconds, and times are taken as UTC.
  const struct {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Sun Mar  3 12:00:00 2024", 1709467200},
      {"Xyz Mar 3 12:00:00 2024", 1709467200},
      {"Sun Mar 0 00:00:00 2024", 1709164800},  // day 0: the last day of February
      {"Thu Jan  1 00:00:00 1970", 0},
      {"Thu Jan  1 25:00:00 1970", 90000},
      {"Sun mar 3 12:00:00 2024", std::nullopt},
      {"Sun Mar 3 12:00 2024", std::nullopt},
      {"Sun Mar 3 12:00:00", std::nullopt},
      {"Result of merge", std::nullopt},
      {"Sun Mar 3 12:00:00 99999999999999999", std::nullopt},  // beyond 64 bits of seconds
      {"dummy timestamp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(entries_time_seconds(c.text), c.seconds) << c.text;
}

TEST(CvsStatus, StatesFromTheEntryLines) {
  testing::ScratchDir dir;
  const fs::path wc = dir / "wc";
  fs::create_directories(wc / "CVS");
  fs::create_directories(wc / "sub" / "CVS");
  fs::create_directories(wc / "nocvs");
  fs::create_directories(wc / "stray");
  // Revision 0 marks an added file and a leading minus a removed one. In place of a time, "Result
  // of merge" means merged, and a time after the plus sign means that the merge left conflicts.
  testing::write_file(wc / "CVS" / "Entries",
                      "/added.c/0/dummy timestamp//\n"
                      "/removed.c/-1.2/Sun Mar  3 12:00:00 2024//\n"
                      "/conflict.c/1.3/Result of merge+Sun Mar  3 12:00:00 2024//\n"
                      "/merged.c/1.3/Result of merge//\n"
                      "/clean.c/1.1/Sun Mar  3 12:00:00 2024//\n"
                      "/touched.c/1.1/Sun Mar  3 12:00:00 2024//\n"
                      "/missing.c/1.1/Sun Mar  3 12:00:00 2024//\n"
                      "/back\\slash.c/1.1/Sun Mar  3 12:00:00 2024//\n"
                      "/dropped.c/1.1/Sun Mar  3 12:00:00 2024//\n"
                      "D/sub////\nD/nocvs////\nD\n");
  // Changes noted after Entries was written: A adds a line, R takes one away, and the X line is
  // passed over.
  testing::write_file(wc / "CVS" / "Entries.Log",
                      "A /logged.c/0/dummy//\nR /dropped.c/1.1/Sun Mar  3 12:00:00 2024//\nX\n");
  testing::write_file(wc / "CVS" / "Tag", "Tstable-1\n");
  testing::write_file(wc / "sub" / "CVS" / "Entries", "/deep.c/1.1/Sun Mar  3 12:00:00 2024//\n");
  // added.c and missing.c are left out on purpose, to see what an entry without a file gives.
  for (const char* name : {"removed.c", "conflict.c", "merged.c", "clean.c", "touched.c", "back\\slash.c",
                           "dropped.c", "logged.c", "new.c", "x.o", "sub/deep.c"})
    testing::write_file(wc / name, "x");
  // 1709467200 is March 3 2024, 12:00:00 UTC, the time in the entries, so these two count as
  // unchanged. touched.c is one second later, and that is enough to make it modified.
  for (const char* name : {"clean.c", "sub/deep.c"}) set_time(wc / name, 1709467200);
  set_time(wc / "touched.c", 1709467201);

  // Asked from the subfolder, the status still covers the whole working copy, because the parent
  // has a CVS folder too.
  const WorkTreeStatus status = cvs_backend().status(wc / "sub").value();
  EXPECT_EQ(status.root, wc) << "the top of the run of CVS folders";
  EXPECT_EQ(status.vcs, "cvs");
  EXPECT_EQ(status.head, "stable-1");
  EXPECT_EQ(cvs_state(status, wc / "added.c"), PathStateKind::Added) << "even when missing";
  EXPECT_EQ(cvs_state(status, wc / "removed.c"), PathStateKind::Deleted);
  EXPECT_EQ(cvs_state(status, wc / "conflict.c"), PathStateKind::Conflict);
  EXPECT_EQ(cvs_state(status, wc / "merged.c"), PathStateKind::Modified);
  EXPECT_EQ(cvs_state(status, wc / "clean.c"), std::nullopt);
  EXPECT_EQ(cvs_state(status, wc / "touched.c"), PathStateKind::Modified);
  EXPECT_EQ(cvs_state(status, wc / "missing.c"), PathStateKind::Deleted);
  EXPECT_EQ(cvs_state(status, wc / "back\\slash.c"), PathStateKind::Untracked) << "an unusable entry name";
  EXPECT_EQ(cvs_state(status, wc / "dropped.c"), PathStateKind::Untracked) << "removed by Entries.Log";
  EXPECT_EQ(cvs_state(status, wc / "logged.c"), PathStateKind::Added) << "added by Entries.Log";
  EXPECT_EQ(cvs_state(status, wc / "new.c"), PathStateKind::Untracked);
  // No ignore file is written here, so *.o comes from the patterns CVS ignores by default.
  EXPECT_EQ(cvs_state(status, wc / "x.o"), PathStateKind::Ignored);
  EXPECT_EQ(cvs_state(status, wc / "nocvs"), std::nullopt) << "a listed folder is seen, not unversioned";
  EXPECT_EQ(cvs_state(status, wc / "stray"), PathStateKind::Untracked);
  EXPECT_EQ(cvs_state(status, wc / "sub" / "deep.c"), std::nullopt) << "the subfolder was read";
  EXPECT_EQ(cvs_state(status, wc / "CVS"), std::nullopt);
  EXPECT_EQ(status.staged, 2u);
  // conflict.c is the one counted; merged.c has no time after its merge mark and is just modified.
  EXPECT_EQ(status.conflicts, 1u);
}

TEST(CvsStatus, IgnoreFilesAndTags) {
  testing::ScratchDir dir;
  const fs::path wc = dir / "wc";
  fs::create_directories(wc / "CVS");
  testing::write_file(wc / "CVS" / "Entries", "");
  // The "!" clears the patterns collected so far, and *.log is added after it, so just that
  // pattern is left.
  testing::write_file(wc / ".cvsignore", "!\n*.log\n");
  for (const char* name : {"core", "a.o", "run.log"}) testing::write_file(wc / name, "x");
  testing::ScopedEnv env;
  // There is no such folder, so no .cvsignore from a real home adds patterns.
  env.set("HOME", (dir / "home").string());
  WorkTreeStatus status = cvs_status(wc);
  EXPECT_EQ(cvs_state(status, wc / "core"), PathStateKind::Untracked) << "\"!\" dropped the defaults";
  EXPECT_EQ(cvs_state(status, wc / "a.o"), PathStateKind::Untracked);
  EXPECT_EQ(cvs_state(status, wc / "run.log"), PathStateKind::Ignored);
  EXPECT_EQ(status.head, "HEAD");

  // The letter is the kind of tag and the name follows it. With no name the head falls back to
  // HEAD, as it does without a Tag file.
  testing::write_file(wc / "CVS" / "Tag", "T\n");
  EXPECT_EQ(cvs_status(wc).head, "HEAD");
  // N marks a tag that is not a branch; its name is shown the same way, without the letter and the
  // line end.
  testing::write_file(wc / "CVS" / "Tag", "Nrel-2\r\n");
  EXPECT_EQ(cvs_status(wc).head, "rel-2");
}

TEST(CvsStatus, LinksToOwnFoldersAreNotFollowed) {
  testing::ScratchDir dir;
  const fs::path wc = dir / "wc";
  fs::create_directories(wc / "CVS");
  testing::write_file(wc / "CVS" / "Entries", "D/loop////\n");
  // The link leads back to the folder that holds it, so following it would find the same entries
  // again and again. It is listed in Entries, so it is not reported as untracked either.
  fs::create_directory_symlink(wc, wc / "loop");
  WorkTreeStatus status = cvs_status(wc);
  EXPECT_EQ(cvs_state(status, wc / "loop"), std::nullopt);
  EXPECT_TRUE(status.paths.empty());
}

}  // namespace
}  // namespace quendral::vcs
