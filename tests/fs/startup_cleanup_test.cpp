/*
 * Checks that startup cleanup deletes what interrupted work left behind and nothing else. Three
 * kinds of leftovers are covered: temporary names found through per-process staging journals,
 * preview folders limited by age and total size, and archive files named in a pending list. Apart
 * from the plain name check, the tests build a scratch tree of leftovers and near misses, run the
 * cleanup, then look at which names still exist without following links. Locks held by HeldLock
 * play the part of another live process, so they have to be taken before the cleanup call they
 * should hold back.
 */
#include "core/fs/startup_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/fs/path_facts.h"
#include "core/fs/temp_registry.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using testing::ScratchDir;


// Holds an exclusive flock on a file, as a running instance does on its journal.
class HeldLock {
 public:
  // LOCK_NB makes a lock that is already taken fail the expectation at once instead of hanging the
  // test. An flock belongs to the open file description, so a second open of the same file
  // conflicts with it even within this one process.
  explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  // Closing the only descriptor releases the lock, so the end of the object's scope is the moment
  // the process counts as ended.
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

// Adds quotes but escapes nothing, so the line is a valid JSON string only for a path without
// quotes, backslashes or control characters.
std::string journal_line(const fs::path& folder) { return "\"" + folder.string() + "\""; }

TEST(TempNames, BelongToTheirProcessOnly) {
  struct Case {
    const char* name;
    bool ours;
  };
  // The process id has to match as a whole field: 42420, 424 and 14242 share digits with 4242 but
  // are other processes.
  const Case cases[] = {
      {".a.txt.quendral-tmp-4242-7", true},
      {".a.txt.quendral-tmp-4242-7-123456", true},  // a staged folder
      {".a.txt.quendral-tmp-42420-7", false},
      {".a.txt.quendral-tmp-424-7", false},
      {"a.txt.quendral-tmp-4242-7", false},  // not a dot name
      {".a.tar.4242.quendral-tmp", true},
      {".a.tar.14242.quendral-tmp", false},
      {".a.txt.quendral-4242-99.tmp", true},
      {".a.txt.quendral-4242-99.tmpx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temp_name_of(c.name, "4242"), c.ours) << c.name;
}

TEST(StagingJournals, RemoveTheLeftoversOfEndedProcessesOnly) {
  ScratchDir dir;
  const fs::path staging = dir / "staging";
  const fs::path work = dir / "work";
  fs::create_directories(staging);
  fs::create_directories(work / ".tree.quendral-tmp-111-1-5/inner");
  write_file(work / ".tree.quendral-tmp-111-1-5/inner/f", "partial");
  write_file(work / ".a.quendral-tmp-111-2", "dead");
  write_file(work / ".b.111.quendral-tmp", "dead");
  write_file(work / "plain.quendral-tmp-111-3", "kept: not a dot name");
  write_file(work / ".c.quendral-tmp-222-1", "alive");
  write_file(work / ".d.quendral-tmp-333-1", "own");
  write_file(work / ".e.quendral-tmp-4294967296-1", "bad journal name");
  fs::create_directory(dir / "target");
  fs::create_directory_symlink(dir / "target", work / ".link.quendral-tmp-111-4");
  write_file(dir / "target/precious", "p");

  // The dead process wrote CR LF lines and one line that is no JSON string.
  write_file(staging / "111", "not json\r\n" + journal_line(work) + "\r\n" + journal_line(dir / "missing") + "\n");
  write_file(staging / "222", journal_line(work) + "\n");
  write_file(staging / "333", journal_line(work) + "\n");
  // 4294967296 is 2^32, one more than 32 bits can hold, so the name is no usable process id and
  // both this journal and the leftover bearing it stay.
  write_file(staging / "4294967296", journal_line(work) + "\n");
  write_file(staging / "12a", journal_line(work) + "\n");
  HeldLock alive(staging / "222");

  // 333 is passed as the caller's own id: its journal and leftover stay although no lock is held
  // on that journal.
  cleanup_staging_journals(staging, 333);

  EXPECT_FALSE(testing::exists_nofollow(work / ".tree.quendral-tmp-111-1-5"));
  EXPECT_FALSE(testing::exists_nofollow(work / ".a.quendral-tmp-111-2"));
  EXPECT_FALSE(testing::exists_nofollow(work / ".b.111.quendral-tmp"));
  EXPECT_FALSE(testing::exists_nofollow(staging / "111"));
  // A link is neither a file nor a folder: left alone, its target too.
  EXPECT_TRUE(testing::exists_nofollow(work / ".link.quendral-tmp-111-4"));
  EXPECT_TRUE(testing::exists_nofollow(dir / "target/precious"));
  for (const char* kept : {"plain.quendral-tmp-111-3", ".c.quendral-tmp-222-1", ".d.quendral-tmp-333-1",
                           ".e.quendral-tmp-4294967296-1"})
    EXPECT_TRUE(testing::exists_nofollow(work / kept)) << kept;
  for (const char* kept : {"222", "333", "4294967296", "12a"}) EXPECT_TRUE(testing::exists_nofollow(staging / kept)) << kept;
}

// A folder whose name is not UTF-8 is written to the journal byte for byte,
// so that the leftover of a killed copy into it is found again.
TEST(StagingJournals, FindFoldersWhoseNamesAreNotUtf8) {
  ScratchDir dir;
  const fs::path staging = dir / "staging";
  const fs::path work = dir / "dst\xff" "bad";
  fs::create_directories(work);
  fs::create_directories(dir / "dst\xef\xbf\xbd" "bad");  // what a lossy journal would name
  write_file(work / ".big.iso.quendral-tmp-515-0", "half a copy");
  {
    // The registry is destroyed before the cleanup runs, but its journal has to outlive it, since
    // that is the only record leading to `work`.
    TempRegistry registry(staging, 515);
    registry.add(work);
  }
  // An older journal line in the plain form is still read.
  write_file(staging / "516", journal_line(dir / "old") + "\n");
  fs::create_directories(dir / "old");
  write_file(dir / "old/.x.quendral-tmp-516-0", "left");

  // Id 1 matches neither journal, so both 515 and 516 are handled as other processes.
  cleanup_staging_journals(staging, 1);

  EXPECT_FALSE(testing::exists_nofollow(work / ".big.iso.quendral-tmp-515-0"));
  EXPECT_FALSE(testing::exists_nofollow(dir / "old/.x.quendral-tmp-516-0"));
  EXPECT_FALSE(testing::exists_nofollow(staging / "515"));
}

void set_mtime(const fs::path& p, struct timespec t) {
  struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(PreviewCache, DropsOldFoldersThenTrimsTheOldestToTheLimit) {
  ScratchDir dir;
  const fs::path previews = dir / "previews";
  // A fixed clock is handed to the cleanup, so ages are exact to the nanosecond.
  const struct timespec now {2'000'000'000, 500};
  const std::int64_t month = 2'592'000;
  auto folder = [&](const std::string& name, std::size_t bytes, struct timespec mtime) {
    fs::create_directories(previews / name);
    write_file(previews / name / "data", std::string(bytes, 'x'));
    // Creating `data` updates the folder's own mtime, so the wanted time has to be set last.
    set_mtime(previews / name, mtime);
  };
  folder("exactly_a_month", 10, {now.tv_sec - month, 500});
  // Against `now` this folder is 2,592,000 seconds and 1 nanosecond old and goes; the one above is
  // exactly at the limit and stays.
  folder("a_nanosecond_more", 10, {now.tv_sec - month, 499});
  folder("future", 10, {now.tv_sec + 100, 0});
  folder("newer", 100, {now.tv_sec - 10, 0});
  folder("oldest_kept", 100, {now.tv_sec - 1000, 0});
  fs::create_directories(previews / ".gone-x-1/deep");
  write_file(previews / "stray_file", "left alone");

  cleanup_preview_cache(previews, 4242, now);
  EXPECT_FALSE(testing::exists_nofollow(previews / "a_nanosecond_more"));
  EXPECT_FALSE(testing::exists_nofollow(previews / ".gone-x-1"));
  for (const char* kept : {"exactly_a_month", "future", "newer", "oldest_kept", "stray_file"})
    EXPECT_TRUE(testing::exists_nofollow(previews / kept)) << kept;

  // 220 bytes against a limit of 130: the two oldest go.
  cleanup_preview_cache(previews, 4242, now, PreviewLimits{month, 130});
  // Oldest first, 220 - 10 = 210 is still over 130, and 210 - 100 = 110 fits, so trimming stops
  // before `newer` and `future`.
  EXPECT_FALSE(testing::exists_nofollow(previews / "exactly_a_month"));
  EXPECT_FALSE(testing::exists_nofollow(previews / "oldest_kept"));
  EXPECT_TRUE(testing::exists_nofollow(previews / "newer"));
  EXPECT_TRUE(testing::exists_nofollow(previews / "future"));
  EXPECT_FALSE(testing::exists_nofollow(previews / ".gone-oldest_kept-4242"));
}

TEST(ArchiveLeftovers, RemoveOnlyTheTemporaryFilesOfAnInterruptedWrite) {
  ScratchDir dir;
  const fs::path cache = dir / "cache";
  fs::create_directories(cache);
  fs::create_directories(dir / "w/.folder.quendral-tar");
  write_file(dir / "w/.x.zip.quendral-tmp", "half");
  write_file(dir / "w/.y.quendral-tar", "half");
  write_file(dir / "w/notes.txt", "mine");
  // Only the first two entries qualify: notes.txt has no temporary name, `.folder.quendral-tar` is
  // a folder, and 7 is no path at all.
  const std::string list = "[\"" + (dir / "w/.x.zip.quendral-tmp").string() + "\", \"" +
                           (dir / "w/.y.quendral-tar").string() + "\", \"" + (dir / "w/notes.txt").string() +
                           "\", \"" + (dir / "w/.folder.quendral-tar").string() + "\", 7]";

  // Nothing pending: the lock file is not even made.
  cleanup_archive_leftovers_in(cache);
  EXPECT_FALSE(testing::exists_nofollow(cache / "archive-writing.lock"));

  // Another process is writing: everything stays.
  write_file(cache / "archive-writing.pending", list);
  {
    HeldLock writer(cache / "archive-writing.lock");
    cleanup_archive_leftovers_in(cache);
    EXPECT_TRUE(testing::exists_nofollow(cache / "archive-writing.pending"));
    EXPECT_TRUE(testing::exists_nofollow(dir / "w/.x.zip.quendral-tmp"));
  }

  // The same call can now take the lock, because `writer` was closed at the end of the block.
  cleanup_archive_leftovers_in(cache);
  EXPECT_FALSE(testing::exists_nofollow(dir / "w/.x.zip.quendral-tmp"));
  EXPECT_FALSE(testing::exists_nofollow(dir / "w/.y.quendral-tar"));
  EXPECT_TRUE(testing::exists_nofollow(dir / "w/notes.txt"));
  EXPECT_TRUE(testing::exists_nofollow(dir / "w/.folder.quendral-tar"));
  EXPECT_FALSE(testing::exists_nofollow(cache / "archive-writing.pending"));
  EXPECT_TRUE(testing::exists_nofollow(cache / "archive-writing.lock"));

  // A list that does not parse goes, and nothing else does.
  write_file(dir / "w/.z.quendral-tmp", "half");
  // The closing quote and bracket are left out, so the list is cut short although the path in it
  // is complete.
  write_file(cache / "archive-writing.pending", "[\"" + (dir / "w/.z.quendral-tmp").string());
  cleanup_archive_leftovers_in(cache);
  EXPECT_FALSE(testing::exists_nofollow(cache / "archive-writing.pending"));
  EXPECT_TRUE(testing::exists_nofollow(dir / "w/.z.quendral-tmp"));
}

}  // namespace
}  // namespace quendral
