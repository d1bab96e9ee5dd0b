/*
 * Checks which commit a file panel shows beside each entry, from the reading of git's log up to
 * the maps handed to panels. The fixture's two dated commits touch different entries, so a wrong
 * commit is seen at once. Some tests put a script named git in front of the real one to slow down
 * the log alone. The maps of plain folders are kept in a cache that outlives one call, so the
 * tests compare its size before and after. The last test covers copying a file out of a commit for
 * viewing.
 */
#include "core/history/panel_repo_info.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/history/entry_names.h"
#include "core/platform/program_folders.h"
#include "core/vcs/git_path_history.h"
#include "tests/history/fake_tools.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

class LastCommitsTest : public ::testing::Test {
 protected:
  // The first commit brings old.txt and src/a.c, the second src/deep/b.c and top.txt. So src holds
  // files of both, and src/deep only a file of the second.
  void SetUp() override {
    repo.write("old.txt", "o\n");
    repo.write("src/a.c", "a\n");
    first = repo.commit("Add the first files", "2020-01-01T00:00:00Z");
    repo.write("src/deep/b.c", "b\n");
    repo.write("top.txt", "t\n");
    second = repo.commit("Touch src and top", "2020-01-02T00:00:00Z");
  }
  GitRepo repo;
  std::string first, second;
};

TEST_F(LastCommitsTest, EachEntryGetsTheNewestCommitBelowIt) {
  Result<vcs::PathHistory> top = vcs::git_path_history(repo.root(), second, "");
  ASSERT_TRUE(top) << top.error().debug_text();
  EXPECT_TRUE(top->complete);
  // The three are old.txt, src and top.txt. A folder counts as one entry, and src gets the second
  // commit because of src/deep/b.c, although src/a.c is older.
  EXPECT_EQ(top->last_commits.size(), 3u);
  EXPECT_EQ(top->last_commits.at("old.txt")->subject, "Add the first files");
  EXPECT_EQ(top->last_commits.at("src")->short_id, second.substr(0, 7));
  EXPECT_EQ(top->last_commits.at("top.txt")->author, "Ada");

  // Asked at the first commit, where src/deep does not exist yet, so a.c is the only entry.
  Result<vcs::PathHistory> src = vcs::git_path_history(repo.root(), first, "src");
  ASSERT_TRUE(src);
  EXPECT_EQ(src->last_commits.size(), 1u);
  EXPECT_EQ(src->last_commits.at("a.c")->short_id, first.substr(0, 7));

  // A file has nothing below it: that is a success with an empty map, whereas an unknown revision
  // is an error.
  Result<vcs::PathHistory> file = vcs::git_path_history(repo.root(), second, "top.txt");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->last_commits.empty());
  EXPECT_FALSE(vcs::git_path_history(repo.root(), "no-such-rev", ""));
}

TEST_F(LastCommitsTest, AFolderAllChangedInTheNewestCommitStopsTheLogThere) {
  // A git whose log stays open three seconds after it wrote everything:
  // reading stops at the newest commit and kills it, so it never leaves its mark.
  testing::FakeTools tools;
  const fs::path marker = repo.dir() / "log-ended";
  // The count is 1 when the joined arguments hold the word log between blanks. Only such calls are
  // delayed; the others are handed straight to the real git.
  tools.add("git", "if [ \"$(echo \"$@\" | grep -c ' log ')\" = 1 ]; then\n"
                   "  /usr/bin/git \"$@\"; sleep 3; touch '" + marker.string() + "'\n"
                   "else exec /usr/bin/git \"$@\"; fi\n");
  const auto start = std::chrono::steady_clock::now();
  Result<vcs::PathHistory> deep = vcs::git_path_history(repo.root(), second, "src/deep");
  ASSERT_TRUE(deep);
  EXPECT_TRUE(deep->complete);
  EXPECT_EQ(deep->last_commits.at("b.c")->short_id, second.substr(0, 7));
  // Waiting for the log to end would take at least the three seconds of the sleep, so a bound of
  // two seconds tells an early stop from a full read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ::usleep(100 * 1000);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LastCommitsTest, ALogCutByTheTimeLimitIsShownButNotKept) {
  testing::FakeTools tools;
  tools.add("git", "if [ \"$(echo \"$@\" | grep -c ' log ')\" = 1 ]; then sleep 10; else exec /usr/bin/git \"$@\"; fi\n");
  // Compared with a count taken here and not with zero, since the number is not tied to this
  // fixture's repository.
  const std::size_t before = cached_last_commits();
  auto cut = panel_repo_info(repo.root());
  ASSERT_TRUE(cut && *cut);
  EXPECT_EQ((*cut)->size(), 3u);
  // The entries are still listed, but with a null commit, so a caller has to test the pointer
  // before using it.
  EXPECT_FALSE((*cut)->at("src"));
  EXPECT_EQ(cached_last_commits(), before);
}

TEST_F(LastCommitsTest, PanelsGetCachedMapsForFoldersAndFreshOnesForPlaces) {
  const std::size_t before = cached_last_commits();
  auto plain = panel_repo_info(repo.root());
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ((*plain)->at("src")->subject, "Touch src and top");
  EXPECT_EQ(cached_last_commits(), before + 1);
  auto again = panel_repo_info(repo.root());
  ASSERT_TRUE(again);
  // Both calls give the same address: the second one hands out the kept map and builds no new one.
  EXPECT_EQ(again->get(), plain->get());

  auto branches = panel_repo_info(repo / "@branches");
  ASSERT_TRUE(branches && *branches);
  ASSERT_EQ((*branches)->size(), 1u);
  // For places the key is the entry's name as the panel shows it, not a file name: a star for the
  // current branch, the branch, then the subject of its newest commit.
  EXPECT_EQ((*branches)->begin()->first, "* main · Touch src and top");
  auto history = panel_repo_info(repo / "@history");
  ASSERT_TRUE(history && *history);
  EXPECT_EQ((*history)->size(), 2u);
  auto in_commit = panel_repo_info(repo / "@history" / first.substr(0, 12) / "src");
  ASSERT_TRUE(in_commit && *in_commit);
  // In the first commit src holds a.c alone.
  EXPECT_EQ((*in_commit)->size(), 1u);
  EXPECT_FALSE(panel_repo_info(repo / "@worktrees"));
  testing::ScratchDir outside;
  EXPECT_FALSE(panel_repo_info(outside.path()));
}

TEST_F(LastCommitsTest, F3ReadsAFileOfACommitIntoThePeekFolder) {
  testing::ScratchDir cache;
  testing::ScopedEnv env;
  // Set before the first peek, so that the copies go below a scratch folder and not into the
  // user's own cache.
  env.set("XDG_CACHE_HOME", cache.path().string());
  Result<fs::path> copy = peek_history_file(repo / "@history" / second.substr(0, 12) / "src" / "deep" / "b.c");
  ASSERT_TRUE(copy) << copy.error().debug_text();
  EXPECT_EQ(copy->filename(), "b.c");
  EXPECT_EQ(testing::read_file(*copy), "b\n");
  Result<fs::path> next = peek_history_file(repo / "@history" / second.substr(0, 12) / "top.txt");
  ASSERT_TRUE(next);
  // The second peek has removed the first copy, so a path returned earlier must not be used after
  // a later call.
  EXPECT_FALSE(fs::exists(*copy));

  Result<fs::path> commit = peek_history_file(repo / "@history" / second.substr(0, 12));
  ASSERT_FALSE(commit);
  EXPECT_EQ(commit.error().msg().key, "history.peek_not_file");

  // 65 MiB, which is 68,157,440 bytes, is over the size limit for a peek. The error names the path
  // inside the repository, not the one with @history in it.
  std::string big(65 * 1024 * 1024, 'x');
  repo.write("src/big.bin", big);
  const std::string third = repo.commit("Big");
  Result<fs::path> large = peek_history_file(repo / "@history" / third.substr(0, 12) / "src" / "big.bin");
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().msg(), Message("history.peek_too_large", {{"path", "src/big.bin"}}));
}

}  // namespace
}  // namespace quendral::history
