/*
 * Checks that git_copy_out writes a folder or a single file of a commit to a destination with its
 * contents, modes, links and the commit's time. The GitCopyOut fixture commits a small tree with a
 * known date, and its tests copy parts of it into a scratch folder, named by the inner path given
 * to location_of. Other tests build odd repositories of their own: one with names git won't check
 * out, one with enough files to keep git busy when a copy fails.
 */
#include "core/vcs/git_copy_out.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScratchDir;

// lstat gives the time of a link itself, not of its target. A missing file gives -1, which differs
// from the commit time expected here, so the comparison fails.
std::int64_t copied_mtime(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

HistoryLocation location_of(const fs::path& repo, const std::string& inner) {
  HistoryLocation l;
  l.base = repo;
  l.repo_dir = repo;
  l.inner = inner;
  return l;
}

class GitCopyOut : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("a.txt", "alpha\n");
    repo.write("bin/run.sh", "#!/bin/sh\necho run\n");
    ::chmod((repo / "bin/run.sh").c_str(), 0755);
    fs::create_symlink("../a.txt", repo / "bin/a-link");
    repo.write("dir/sub/deep.txt", "deep\n");
    // 2001-02-03T04:05:06Z is 981173106 seconds since 1970, far from the time of the test run, so
    // a copy that kept the current time would be noticed.
    id = repo.commit("files", "2001-02-03T04:05:06Z");
    commit_time = std::stoll(repo.line({"log", "-1", "--format=%at"}));
  }
  GitRepo repo;
  ScratchDir out;
  std::string id;
  std::int64_t commit_time = 0;
};

TEST_F(GitCopyOut, AFolderComesOutWithModesLinksAndTheCommitsTime) {
  const fs::path dest = out / "copy";
  ASSERT_TRUE(git_copy_out(location_of(repo.root(), ""), id, dest));
  EXPECT_EQ(testing::read_file(dest / "a.txt"), "alpha\n");
  EXPECT_EQ(testing::read_file(dest / "dir/sub/deep.txt"), "deep\n");
  EXPECT_EQ(testing::mode_of(dest / "bin/run.sh"), 0755u);
  ASSERT_TRUE(fs::is_symlink(dest / "bin/a-link"));
  EXPECT_EQ(fs::read_symlink(dest / "bin/a-link"), "../a.txt");
  EXPECT_EQ(commit_time, 981173106);
  // Writing into a folder changes its time, so folders need the commit's time after their contents
  // are in place. "." is the destination itself.
  for (const char* p : {"a.txt", "bin/run.sh", "dir/sub/deep.txt", "bin", "dir", "dir/sub", "."})
    EXPECT_EQ(copied_mtime(dest / p), commit_time) << p;
}

TEST_F(GitCopyOut, OneFileIsWrittenAtTheDestinationItself) {
  const fs::path dest = out / "deep-copy.txt";
  // This time is later than the commit's of 2001; had the copy given the folder that time, the
  // check below would fail.
  const std::int64_t before = copied_mtime(out.path());
  ASSERT_TRUE(git_copy_out(location_of(repo.root(), "dir/sub/deep.txt"), id, dest));
  EXPECT_EQ(testing::read_file(dest), "deep\n");
  EXPECT_EQ(copied_mtime(dest), commit_time);
  // Making the file changes its folder's time as any new file does; the
  // commit's time stays with the file.
  EXPECT_GE(copied_mtime(out.path()), before) << "no folder outside the destination takes the commit's time";

  ASSERT_TRUE(git_copy_out(location_of(repo.root(), "dir"), id, out / "d"));
  EXPECT_EQ(testing::names_in(out / "d"), (std::vector<std::string>{"sub"}));
}

TEST_F(GitCopyOut, APathNotInTheCommitIsAnError) {
  Status missing = git_copy_out(location_of(repo.root(), "nope/x"), id, out / "x");
  ASSERT_FALSE(missing);
  const Error* message = missing.error().cause();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->msg().key, "history.not_in_commit");
  EXPECT_EQ(*message->msg().arg("path"), "nope/x");
  EXPECT_EQ(*message->msg().arg("rev"), id);
  EXPECT_FALSE(testing::exists_nofollow(out / "x"));
}

// A tree made with git mktree holds names git never checks out: they are
// left out of a copy; ".hg" is no concern of git's and comes out.
TEST(GitCopyOutNames, NamesOfAGitFolderAreSkipped) {
  GitRepo repo;
  repo.write("blob.txt", "b\n");
  const std::string blob = repo.line({"hash-object", "-w", "blob.txt"});
  repo.write("t1", "100644 blob " + blob + "\tconfig\n");
  const std::string sub_tree = repo.sh("git mktree < t1");
  const std::string sub = sub_tree.substr(0, sub_tree.find('\n'));
  // .GIT differs in case, git~1 is a short name Windows can give .git, and ".git. " ends in a dot
  // and a blank that Windows drops. The name decides, not the content: .GIT and .hg hold the same
  // tree.
  repo.write("t2", "040000 tree " + sub + "\t.GIT\n" + "100644 blob " + blob + "\tgit~1\n" + "100644 blob " + blob +
                       "\t.git. \n" + "040000 tree " + sub + "\t.hg\n" + "100644 blob " + blob + "\tok.txt\n" +
                       "160000 commit 1234567890123456789012345678901234567890\tmodule\n");
  // The submodule's commit isn't in this repository, so mktree needs --missing to accept it.
  std::string top = repo.sh("git mktree --missing < t2");
  top = top.substr(0, top.find('\n'));
  std::string commit = repo.sh("git commit-tree " + top + " -m odd");
  commit = commit.substr(0, commit.find('\n'));

  ScratchDir out;
  HistoryLocation l;
  l.base = l.repo_dir = repo.root();
  ASSERT_TRUE(git_copy_out(l, commit, out / "c"));
  EXPECT_EQ(testing::names_in(out / "c"), (std::vector<std::string>{".hg", "module", "ok.txt"}));
  EXPECT_TRUE(fs::is_directory(out / "c" / "module")) << "a submodule becomes an empty folder";
  EXPECT_EQ(testing::read_file(out / "c" / ".hg" / "config"), "b\n");
}

// A copy that fails while git still has much to say: git waits for its
// output to be read and no longer reads the ids fed to it, so git must be
// stopped before the thread that feeds it is waited for.
TEST(GitCopyOutFailure, AFailureWithGitStillTalkingEndsAtOnce) {
  GitRepo repo;
  repo.sh("i=0; while [ $i -lt 5000 ]; do printf 'file %s\\n' $i > f$i.txt; i=$((i + 1)); done");
  const std::string id = repo.commit("many files");
  ScratchDir out;
  testing::write_file(out / "a-file", "");
  HistoryLocation l;
  l.base = l.repo_dir = repo.root();
  const auto start = std::chrono::steady_clock::now();
  // Making the destination must fail, as its parent is a file, while git still has 5000 files to
  // give out.
  Status copied = git_copy_out(l, id, out / "a-file" / "copy");
  EXPECT_FALSE(copied) << "the destination's parent is a file";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(GitCopyOutTime, TimesPastTheYear9999AreCapped) {
  // 253402300900 is 101 seconds past the last second of 9999, 253402300799, and is brought down;
  // -5 lies before 1970 and is raised to 0.
  EXPECT_EQ(copy_file_time(253402300900), kLatestFileTime);
  EXPECT_EQ(copy_file_time(kLatestFileTime), kLatestFileTime);
  EXPECT_EQ(copy_file_time(981173106), 981173106);
  EXPECT_EQ(copy_file_time(-5), 0);
}

}  // namespace
}  // namespace quendral::vcs
