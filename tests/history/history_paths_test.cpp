/*
 * Checks how a path is taken apart into a base, a place, a scope, a commit and an inner path, and
 * how such paths are put together again. The answer depends on what lies on disk, so the fixture
 * makes two folders told apart only by their marks: r with an empty .git folder and svn with a
 * .svn folder. The last tests cover two places that are just a suffix on an existing path,
 * @snapshots and @package.
 */
#include "core/history/history_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

class HistoryPaths : public ::testing::Test {
 protected:
  // Runs before each test, so a real @history or @snapshots folder made by one test is not there
  // for the next.
  void SetUp() override {
    fs::create_directories(r / ".git");
    fs::create_directories(r / "src");
    testing::write_file(r / "src" / "main.c", "");
    fs::create_directories(svn / ".svn");
    testing::write_file(svn / ".svn" / "wc.db", "");
  }
  ScratchDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  fs::path r = dir / "r";
  fs::path svn = dir / "svn";
};

TEST_F(HistoryPaths, SplitsThePlacesOfARepository) {
  std::optional<HistoryLocation> h = parse_history_location(r / "@history");
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (HistoryLocation{r, r, "", std::nullopt, HistoryPlace::History, HistoryScope::Branch}));

  // The scope comes first, then the commit, and what is left is joined again as the inner path:
  // @upstream, 0123abcd, src/lib.
  std::optional<HistoryLocation> deep = parse_history_location(r / "@history/@upstream/0123abcd/src/lib");
  ASSERT_TRUE(deep);
  EXPECT_EQ(*deep, (HistoryLocation{r, r, "src/lib", "0123abcd", HistoryPlace::History, HistoryScope::Upstream}));

  std::optional<HistoryLocation> file = parse_history_location(r / "src/main.c/@history");
  ASSERT_TRUE(file);
  // Over a file the base stays the file itself, while repo_dir is the folder that holds it.
  EXPECT_EQ(file->base, r / "src/main.c");
  EXPECT_EQ(file->repo_dir, r / "src");

  std::optional<HistoryLocation> all = parse_history_location(r / "@history/@all");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->scope, HistoryScope::All);
  EXPECT_FALSE(all->commit);

  std::optional<HistoryLocation> branch = parse_history_location(r / "@branches/0123456789ab/x");
  ASSERT_TRUE(branch);
  EXPECT_EQ(branch->place, HistoryPlace::Branches);
  EXPECT_EQ(branch->commit, "0123456789ab");
  EXPECT_EQ(branch->inner, "x");

  std::optional<HistoryLocation> worktrees = parse_history_location(r / "@worktrees");
  ASSERT_TRUE(worktrees);
  EXPECT_EQ(worktrees->place, HistoryPlace::Worktrees);

  // The split is at the first place name; a later @history counts as an ordinary name inside the
  // commit.
  std::optional<HistoryLocation> first_wins = parse_history_location(r / "@history/bbbb/@history");
  ASSERT_TRUE(first_wins);
  EXPECT_EQ(first_wins->commit, "bbbb");
  EXPECT_EQ(first_wins->inner, "@history");

  std::optional<HistoryLocation> number = parse_history_location(r / "@history/12345");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->commit, "12345");
}

TEST_F(HistoryPaths, RefusesWhatIsNoPlace) {
  // One broken rule per path: branches asked of a file, an id of three digits under git, one of
  // 41, a scope below @branches, a name below @worktrees, a ".." step, a relative path, a base
  // that does not exist, and a blank in the id.
  for (const fs::path& p : {r / "src/main.c/@branches", r / "@history/abc", r / ("@history/" + std::string(41, 'a')),
                            r / "@branches/@all", r / "@worktrees/x", r / "@history/0123abcd/../x",
                            fs::path("@history"), r / "missing/@history", r / "@history/01 2"})
    EXPECT_FALSE(parse_history_location(p)) << p;
  EXPECT_TRUE(parse_history_location(r / ("@history/" + std::string(40, 'a'))));

  // Made last, because from here on the path that parsed in the first test gives nothing.
  fs::create_directories(r / "@history");
  EXPECT_FALSE(parse_history_location(r / "@history")) << "a real folder of that name is just a folder";
}

TEST_F(HistoryPaths, ShortRevisionsOnlyForSubversionAndCvs) {
  std::optional<HistoryLocation> svn_rev = parse_history_location(svn / "@history/abc");
  ASSERT_TRUE(svn_rev);
  EXPECT_EQ(svn_rev->commit, "abc");
  // Three characters are enough here, but a hyphen is still refused.
  EXPECT_FALSE(parse_history_location(svn / "@history/a-b"));
}

TEST_F(HistoryPaths, BuildsEntryPathsThatParseBack) {
  const std::string id = "0123456789abcdef0123";
  // The id of 20 characters is cut to its first 12, and the parser then returns those 12, not the
  // full id.
  const fs::path entry = history_entry_path(r, HistoryScope::All, id);
  EXPECT_EQ(entry, r / "@history/@all/0123456789ab");
  std::optional<HistoryLocation> back = parse_history_location(entry);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->base, r);
  EXPECT_EQ(back->scope, HistoryScope::All);
  EXPECT_EQ(back->commit, "0123456789ab");
  EXPECT_EQ(history_entry_path(r, HistoryScope::Branch, std::nullopt), r / "@history");
  EXPECT_EQ(history_entry_path(r, HistoryScope::Upstream, "abc"), r / "@history/@upstream/abc");

  EXPECT_EQ(history_commit_path("/r", "0123456789abcdef"), "git:/r/@history/0123456789ab");
  // An empty id leaves the closing slash in place instead of dropping the segment.
  EXPECT_EQ(history_commit_path("/r", ""), "git:/r/@history/");
}

TEST_F(HistoryPaths, SnapshotAndPackagePlaces) {
  EXPECT_EQ(snapshots_place_of(r / "src/@snapshots"), r / "src");
  EXPECT_FALSE(snapshots_place_of(r / "src/main.c/@snapshots")) << "over a file";
  EXPECT_FALSE(snapshots_place_of(r / "src/@snapshotsx"));
  EXPECT_EQ(package_place_of(r / "src/main.c/@package"), r / "src/main.c");
  EXPECT_FALSE(package_place_of(r / "nothing/@package"));
  // The order matters: the first check of this path needs the folder to be absent.
  fs::create_directories(r / "src/@snapshots");
  EXPECT_FALSE(snapshots_place_of(r / "src/@snapshots"));
}

}  // namespace
}  // namespace quendral::history
