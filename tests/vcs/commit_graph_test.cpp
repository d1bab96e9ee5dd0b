/*
 * Runs git_commit_graph against real git repositories that each test builds in a fixture, and
 * checks the rows it returns: order, parents, refs, side and whether the list was cut. A test
 * makes commits with change_file, spacing them by day so that the newest-first order is fixed,
 * then asks for the history through a location built by history_of. Ids returned by the commits
 * are compared with the ids in the rows, so the expected graph is written by hand in each test.
 * One test needs no repository and looks at the path handed to git alone.
 */
#include "core/vcs/commit_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

// The base is what the history is asked for and the repo is the folder git works in; they are
// equal when the whole repository is meant.
HistoryLocation history_of(const fs::path& base, const fs::path& repo, HistoryScope scope = HistoryScope::Branch) {
  HistoryLocation l;
  l.base = base;
  l.repo_dir = repo;
  l.scope = scope;
  return l;
}

// A commit that changes a file of its own.
std::string change_file(GitRepo& repo, const std::string& subject, const std::string& date) {
  // The subject is also the file name, so commits with different subjects touch different files
  // and their branches merge without a conflict.
  repo.write("changes/" + subject, subject);
  return repo.commit(subject, date);
}

// Pads to two digits, so day(3) is 2020-01-03T00:00:00Z. Nothing carries into the next month, so n
// has to stay within 1 to 31.
std::string day(int n) { return "2020-01-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "T00:00:00Z"; }

TEST(HistoryPathspec, IsOneNameOrTheWholeRepository) {
  EXPECT_EQ(history_pathspec(history_of("/r", "/r")), ".");
  // A trailing slash on the base must not make it look like another folder than the repository.
  EXPECT_EQ(history_pathspec(history_of("/r/", "/r")), ".");
  EXPECT_EQ(history_pathspec(history_of("/r/src/main.c", "/r/src")), "main.c");
  EXPECT_EQ(history_pathspec(history_of("/r/a/b", "/r")), "b") << "the last name, not the relative path";
}

TEST(CommitGraph, CutsAtTheLimitAndSaysWhetherMoreExist) {
  GitRepo repo;
  std::vector<std::string> ids;
  // The ids are kept oldest first while the rows come newest first, so ids[4] belongs to c5 and is
  // expected in rows[0].
  for (int i = 1; i <= 5; ++i) ids.push_back(change_file(repo, "c" + std::to_string(i), day(i)));

  Result<CommitList> three = git_commit_graph(history_of(repo.root(), repo.root()), 3);
  ASSERT_TRUE(three);
  ASSERT_EQ(three->rows.size(), 3u);
  EXPECT_TRUE(three->truncated);
  EXPECT_EQ(three->rows[0].id, ids[4]);
  EXPECT_EQ(three->rows[0].subject, "c5");
  // The parent c4 is itself a row here, but parents do not depend on the cut: they name commits
  // whether or not those are listed.
  EXPECT_EQ(three->rows[0].parents, (std::vector<std::string>{ids[3]}));
  EXPECT_EQ(three->rows[0].refs, (std::vector<std::string>{"HEAD -> main"}));
  EXPECT_EQ(three->rows[0].side, CommitSide::Neither);
  EXPECT_TRUE(three->rows[1].refs.empty());

  // A limit equal to the number of commits is the edge: five of five is a full list, so truncated
  // has to stay false.
  Result<CommitList> five = git_commit_graph(history_of(repo.root(), repo.root()), 5);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->rows.size(), 5u);
  EXPECT_FALSE(five->truncated);
  EXPECT_TRUE(five->rows.back().parents.empty());
}

TEST(CommitGraph, AnEmptyRepositoryIsGitsFailure) {
  GitRepo repo;
  Result<CommitList> list = git_commit_graph(history_of(repo.root(), repo.root()), 10);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().msg().key, "vcs.git_failed");

  // One commit is enough to turn the failure above into a success, even for a path that git has no
  // history of.
  repo.commit("first");
  Result<CommitList> nothing = git_commit_graph(history_of(repo / "never-there", repo.root()), 10);
  ASSERT_TRUE(nothing) << "a path never committed is an empty list";
  EXPECT_TRUE(nothing->rows.empty());
}

TEST(CommitGraph, AgainstTheUpstreamEachCommitHasItsSide) {
  GitRepo repo;
  change_file(repo, "base", day(1));
  // With no upstream set the caller gets a key of its own instead of the general git failure.
  Result<CommitList> none = git_commit_graph(history_of(repo.root(), repo.root(), HistoryScope::Upstream), 10);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().msg().key, "history.no_upstream");

  // The branch starts at the base commit, and each side then gains one commit. The base is common
  // to both, so it is expected in neither side and two rows remain.
  repo.git({"branch", "upstream"});
  repo.git({"checkout", "-q", "upstream"});
  const std::string theirs = change_file(repo, "theirs", day(2));
  repo.git({"checkout", "-q", "main"});
  const std::string ours = change_file(repo, "ours", day(3));
  // The upstream is a branch of the same repository, so the test needs no remote.
  repo.git({"branch", "-q", "--set-upstream-to=upstream"});

  Result<CommitList> sides = git_commit_graph(history_of(repo.root(), repo.root(), HistoryScope::Upstream), 10);
  ASSERT_TRUE(sides);
  ASSERT_EQ(sides->rows.size(), 2u);
  // Ours comes first because it is dated day 3 and theirs day 2, not because of its side.
  EXPECT_EQ(sides->rows[0].id, ours);
  EXPECT_EQ(sides->rows[0].side, CommitSide::Ahead);
  EXPECT_EQ(sides->rows[1].id, theirs);
  EXPECT_EQ(sides->rows[1].side, CommitSide::Behind);
}

TEST(CommitGraph, AFilesHistoryFollowsRenamesInAStraightLine) {
  GitRepo repo;
  repo.write("old.txt", "the same text in every version\nline two\nline three\n");
  const std::string c1 = repo.commit("add", day(1));
  repo.write("other.txt", "x");
  repo.commit("unrelated", day(2));
  // The move leaves the text unchanged and is committed apart from the edit, so git can pair the
  // two names by their equal content.
  repo.git({"mv", "old.txt", "new.txt"});
  const std::string c3 = repo.commit("rename", day(3));
  repo.write("new.txt", "the same text in every version\nline two\nline three\nline four\n");
  const std::string c4 = repo.commit("edit", day(4));

  Result<CommitList> followed = git_commit_graph(history_of(repo / "new.txt", repo.root()), 10);
  ASSERT_TRUE(followed);
  ASSERT_EQ(followed->rows.size(), 3u);
  EXPECT_EQ(followed->rows[0].id, c4);
  EXPECT_EQ(followed->rows[0].parents, (std::vector<std::string>{c3}));
  // In the followed list a row's parent is the next older row: c3 points at c1, although git's own
  // parent of c3 is the unrelated commit.
  EXPECT_EQ(followed->rows[1].parents, (std::vector<std::string>{c1})) << "the unrelated commit is not in between";
  EXPECT_TRUE(followed->rows[2].parents.empty());

  Result<CommitList> all = git_commit_graph(history_of(repo / "new.txt", repo.root(), HistoryScope::All), 10);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->rows.size(), 2u) << "without --follow the rename ends it";
  EXPECT_EQ(all->rows[0].parents, (std::vector<std::string>{c3})) << "git's own parents";
}

TEST(CommitGraph, AMergeKeepsBothParentsAndRefs) {
  GitRepo repo;
  const std::string base = change_file(repo, "base", day(1));
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string side = change_file(repo, "side", day(2));
  repo.git({"tag", "v1"});
  repo.git({"checkout", "-q", "main"});
  const std::string mine = change_file(repo, "mine", day(3));
  // Both branches have a commit of their own, so a real merge commit is made. Its date, day 4,
  // puts it in rows[0].
  testing::git_in(repo.root(), {"merge", "-q", "--no-edit", "topic"}, day(4));
  const std::string merge = repo.line({"rev-parse", "HEAD"});

  Result<CommitList> list = git_commit_graph(history_of(repo.root(), repo.root(), HistoryScope::All), 10);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->rows.size(), 4u);
  // The order matters: the first parent is the branch merged into, the second the one merged in.
  EXPECT_EQ(list->rows[0].parents, (std::vector<std::string>{mine, side}));
  const auto tagged = std::find_if(list->rows.begin(), list->rows.end(), [&](const CommitRow& r) { return r.id == side; });
  ASSERT_NE(tagged, list->rows.end());
  // Compared as sets, since the order of the two names on one commit is not part of what is
  // checked.
  EXPECT_EQ(std::set<std::string>(tagged->refs.begin(), tagged->refs.end()),
            (std::set<std::string>{"tag: v1", "topic"}));
  (void)base;
  (void)merge;
}

TEST(CommitGraph, TheWholeRepositoryListsEveryCommitWithItsOwnParents) {
  GitRepo repo;
  const std::string base = change_file(repo, "base", day(1));
  const std::string empty = repo.commit("changes nothing", day(2));
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string side = change_file(repo, "side", day(3));
  repo.git({"checkout", "-q", "main"});
  // Topic starts at the tip of main, so a plain merge would only move main forward. The "ours"
  // strategy forces a merge commit and keeps main's files as they were.
  testing::git_in(repo.root(), {"merge", "-q", "--no-edit", "-s", "ours", "topic"}, day(4));
  const std::string merge = repo.line({"rev-parse", "HEAD"});

  Result<CommitList> list = git_commit_graph(history_of(repo.root(), repo.root()), 10);
  ASSERT_TRUE(list);
  std::vector<std::string> ids;
  for (const CommitRow& row : list->rows) ids.push_back(row.id);
  // The empty commit and the merge change no file against their first parent, so a listing limited
  // to a path could leave them out; for the whole repository both have to be there.
  EXPECT_EQ(ids, (std::vector<std::string>{merge, side, empty, base}));
  EXPECT_EQ(list->rows[0].parents, (std::vector<std::string>{empty, side})) << "a merge that brought nothing";
  EXPECT_EQ(list->rows[2].parents, (std::vector<std::string>{base}));

  Result<CommitList> folder = git_commit_graph(history_of(repo / "changes", repo.root(), HistoryScope::All), 10);
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->rows.size(), 2u) << "a folder's history keeps to the commits that touch it";
  EXPECT_EQ(folder->rows[0].id, side);
  EXPECT_EQ(folder->rows[1].id, base);
}

TEST(CommitGraph, SendsTheFirstRowsAhead) {
  GitRepo repo;
  for (int i = 1; i <= 6; ++i) change_file(repo, "c" + std::to_string(i), day(i));
  std::vector<std::vector<CommitRow>> sent;
  // Asks for the first 4 of 6 rows early. The callback stores what it gets in a list outside, so
  // the number of calls can be checked too.
  RowsAhead ahead{4, [&](const std::vector<CommitRow>& rows) { sent.push_back(rows); }};
  Result<CommitList> list = git_commit_graph(history_of(repo.root(), repo.root()), 100, &ahead);
  ASSERT_TRUE(list);
  ASSERT_EQ(sent.size(), 1u);
  // The early rows have to equal the start of the final list, or a view that has already shown
  // them would change.
  EXPECT_EQ(sent[0], std::vector<CommitRow>(list->rows.begin(), list->rows.begin() + 4));

  sent.clear();
  // With 6 commits the wanted 10 rows never come together, so the callback is not called and the
  // rows arrive only in the result.
  RowsAhead too_many{10, [&](const std::vector<CommitRow>& rows) { sent.push_back(rows); }};
  ASSERT_TRUE(git_commit_graph(history_of(repo.root(), repo.root()), 100, &too_many));
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace quendral::vcs
