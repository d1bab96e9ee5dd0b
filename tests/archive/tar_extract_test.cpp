/*
 * Builds tar streams in memory, unpacks them with extract_tar and then inspects the disk for
 * contents, modes, times and anything that landed elsewhere. The fixture unpacks into box/root and
 * keeps an empty folder named outside next to box, so a path that climbs one or two levels still
 * ends within the scratch folder, where it can be noticed. Most tests go through extract, which
 * writes a.tar first; those that need the counts of left-out members or a stream call extract_tar
 * themselves.
 */
#include "core/archive/tar_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/fs/path_facts.h"
#include "core/places/members_left_out.h"
#include "core/places/archive_entry.h"
#include "tests/archive/tar_stream.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using testing::read_file;
using namespace testing;


// Every path below `folder`, links not followed.
std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), folder).string());
  // Directory iteration has no defined order, so the paths are sorted before they are compared
  // with a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

class TarExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "box/root");
    fs::create_directories(dir / "outside");
  }
  // What an earlier call unpacked stays in root, so a test that extracts repeatedly has to empty
  // it in between.
  Status extract(const std::vector<TarEntry>& entries) {
    write_file(dir / "a.tar", tar_bytes(entries));
    return extract_tar(dir / "a.tar", ArchiveKind::Tar, dir / "box/root");
  }
  fs::path root() const { return dir / "box/root"; }
  ScratchDir dir;
};

TEST_F(TarExtract, UnpacksFilesAndAppliesFoldersLastDeepestFirst) {
  // Creating deep and same inside docs moves the time of docs to now, so 1'000'000'000 can survive
  // only if it is applied after the last entry. The modes used here lose nothing to a common umask
  // of 022: 0750 without those bits is still 0750.
  ASSERT_TRUE(extract({folder("docs/", 0750, 1'000'000'000), folder("docs/deep/", 0700, 1'100'000'000),
                       file("docs/deep/a.txt", "alpha"), file("./b.txt", "beta", 0600),
                       hardlink("docs/same", "docs/deep/a.txt")})
                  .ok());
  EXPECT_EQ(read_file(root() / "docs/deep/a.txt"), "alpha");
  EXPECT_EQ(read_file(root() / "b.txt"), "beta");
  // A count of 2 shows that both names share one file and that the link was not made as a copy.
  EXPECT_EQ(fs::hard_link_count(root() / "docs/same"), 2u);
  // The folders' times and modes were set after their files were written.
  struct stat st {};
  ASSERT_EQ(::stat((root() / "docs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  ASSERT_EQ(::stat((root() / "docs/deep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'100'000'000);
  ASSERT_EQ(::stat((root() / "b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TarExtract, SkipsLinksFifosAndDevices) {
  // Skipping a member is not a failure: the status is still ok, and b.txt is unpacked although
  // three skipped entries come before it.
  ASSERT_TRUE(extract({symlink("sym", "b.txt"), special("pipe", AE_IFIFO), special("dev", AE_IFCHR),
                       file("b.txt", "beta")})
                  .ok());
  EXPECT_EQ(tree_of(root()), (std::vector<std::string>{"b.txt"}));
}

TEST_F(TarExtract, NothingIsWrittenOutsideTheFolder) {
  // From root, "../x" leads to this file. A hard link made to it would raise its link count to 2,
  // and a write through that path would change its text; both are checked after every case.
  write_file(dir / "box/x", "x outside");
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
  };
  const std::string outside = (dir / "outside").string();
  // The parent steps and the link targets are counted from box/root: "a/../../evil" would land at
  // box/evil, and a link to "../.." makes l/box/x mean the x above.
  const std::vector<Case> cases = {
      {"a parent step", {file("../evil", "evil")}},
      {"a parent step further in", {file("a/../../evil", "evil")}},
      {"an absolute path", {file(outside + "/evil", "evil")}},
      {"a file through a link to a folder outside", {symlink("link", outside), file("link/evil", "evil")}},
      {"a hard link to a file outside", {hardlink("hl", "../x")}},
      {"an absolute hard link", {hardlink("hl", (dir / "box/x").string())}},
      {"a hard link through a link outside", {symlink("l", "../.."), hardlink("hl", "l/box/x")}},
      {"a hard link to a system file", {hardlink("passwd", "/etc/passwd")}},
      {"all of them in one tar",
       {file("../x", "evil"), file(outside + "/evil", "evil"), symlink("out", outside), file("out/evil", "evil"),
        hardlink("passwd", "/etc/passwd"), file("kept.txt", "fine")}},
  };
  // The number of links to this file depends on the system, so it is compared with its value
  // before the cases and not with a fixed one.
  struct stat passwd_before {};
  ASSERT_EQ(::stat("/etc/passwd", &passwd_before), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An entry left by one case could block or redirect the next, so root is made anew. The status
    // of the extraction is ignored, since leaving the member out and ending with an error are both
    // acceptable here; the disk decides.
    fs::remove_all(root());
    fs::create_directory(root());
    (void)extract(c.entries);
    EXPECT_FALSE(stands(dir / "evil"));
    EXPECT_FALSE(stands(dir / "box/evil"));
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_EQ(fs::hard_link_count(dir / "box/x"), 1u);
    EXPECT_EQ(read_file(dir / "box/x"), "x outside");
    struct stat passwd {};
    ASSERT_EQ(::stat("/etc/passwd", &passwd), 0);
    EXPECT_EQ(passwd.st_nlink, passwd_before.st_nlink);
    // Whatever was written stands inside the folder as a plain file or folder.
    for (const std::string& path : tree_of(root())) {
      SCOPED_TRACE(path);
      EXPECT_FALSE(fs::is_symlink(root() / path));
      struct stat st {};
      ASSERT_EQ(::lstat((root() / path).c_str(), &st), 0);
      // Device and inode together identify a file whatever its name, so this would catch a hard
      // link to the system file under another path.
      EXPECT_FALSE(st.st_dev == passwd.st_dev && st.st_ino == passwd.st_ino);
    }
  }
}

// Sets the process's umask for one test.
class UmaskForTest {
 public:
  // umask sets the new mask and returns the previous one in the same call. The mask belongs to the
  // whole process, so other threads see it too until the destructor puts the old one back.
  explicit UmaskForTest(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskForTest() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(TarExtract, ModesLoseTheUmaskAndLeftOutMembersAreCounted) {
  UmaskForTest mask(022);
  MembersLeftOut left_out;
  write_file(dir / "a.tar", tar_bytes({folder("./", 0755, 1'000'000'000), folder("wide/", 0777, 1'000'000'000),
                                       file("wide/open", "x", 0777), file("setid", "x", 06777),
                                       file("../evil", "evil"), file((dir / "outside/abs").string(), "evil"),
                                       hardlink("hl", "../x"), symlink("sym", "setid"),
                                       special("pipe", AE_IFIFO), special("dev", AE_IFCHR)}));
  ASSERT_TRUE(extract_tar(dir / "a.tar", ArchiveKind::Tar, root(), &left_out));
  struct stat st {};
  for (const char* path : {"wide", "wide/open", "setid"}) {
    ASSERT_EQ(::stat((root() / path).c_str(), &st), 0) << path;
    // 0777 without 022 is 0755. The mask 07777 includes the setuid and setgid bits, so setid,
    // stored as 06777, must have lost those as well.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << path;
  }
  // These are ../evil, the absolute path and the hard link to ../x. The three special ones are the
  // symbolic link, the pipe and the device.
  EXPECT_EQ(left_out.outside, 3u);
  EXPECT_EQ(left_out.special, 3u);
  EXPECT_EQ(tree_of(root()), (std::vector<std::string>{"setid", "wide", "wide/open"}));
}

TEST_F(TarExtract, AnExistingFileIsNeverReplaced) {
  // The second entry meets the file written by the first, which ends the unpacking with an error
  // and leaves the first text in place.
  auto twice = extract({file("a", "first"), file("a", "second")});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(io_kind_of(twice.error()), IoKind::AlreadyExists);
  EXPECT_EQ(read_file(root() / "a"), "first");
}

TEST_F(TarExtract, AStopMidFileRemovesTheHalfWrittenFile) {
  // 4 MiB leaves room for the stop to arrive while big is being written, after done.txt is
  // complete.
  const std::string big(4 << 20, 'z');
  const std::string bytes = tar_bytes({file("done.txt", "finished"), file("big", big)});
  StopFlag stop;
  Status result;
  {
    StreamThenStop feeder(dir / "pipe.tar", bytes, root() / "big", stop);
    // extract_tar takes no stop argument, so the flag reaches it through this scope, which has to
    // live for the whole call. stop is declared outside the block because feeder and scope both
    // refer to it.
    StopFlagScope scope(stop);
    result = extract_tar(dir / "pipe.tar", ArchiveKind::Tar, root());
  }
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is_stopped());
  // A stop does not undo finished members; only the one in progress is removed.
  EXPECT_EQ(read_file(root() / "done.txt"), "finished");
  EXPECT_FALSE(stands(root() / "big"));
}

}  // namespace
}  // namespace quendral
