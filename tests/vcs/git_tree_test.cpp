/*
 * Tests reading of git commits, trees, files and diffs, first on literal record strings and then
 * on repositories built by GitRepo. The repository tests write files, commit them and ask about
 * the id that the commit returned, so the order of writes and commits decides what they see. The
 * last test goes through git_backend() instead of the free functions and expects option-like
 * revisions to be refused.
 */
#include "core/vcs/git_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "core/vcs/git_backend.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

using testing::GitRepo;

TEST(TreeRecord, ReadsLsTreeRecords) {
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  struct Case {
    std::string record;
    std::optional<TreeRecord> want;
  };
  // The mode refines git's "blob": 100755 becomes exec and 120000 becomes link. A size of "-"
  // reads as 0, and only the first tab ends the fields, so later tabs stay in the name. A record
  // without a tab, with a field too few, or with a name that is not UTF-8 gives no value.
  const std::vector<Case> cases = {
      {"100644 blob " + id + "     123\tsrc/a b.c", TreeRecord{"blob", id, 123, "src/a b.c"}},
      {"100755 blob " + id + " 7\trun.sh", TreeRecord{"exec", id, 7, "run.sh"}},
      {"120000 blob " + id + " 5\tlink", TreeRecord{"link", id, 5, "link"}},
      {"040000 tree " + id + "       -\tdir", TreeRecord{"tree", id, 0, "dir"}},
      {"160000 commit " + id + "       -\tsub", TreeRecord{"commit", id, 0, "sub"}},
      {"100644 blob " + id + " 1\tname\twith tab", TreeRecord{"blob", id, 1, "name\twith tab"}},
      {"100644 blob " + id + " 1 no tab", std::nullopt},
      {"100644 blob 1\tthree words", std::nullopt},
      {"100644 blob " + id + " 1\tbad \xff name", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tree_record(c.record), c.want) << c.record;
}

TEST(GitTree, AnswersAboutOneCommit) {
  GitRepo repo;
  repo.write(".gitignore", "x\n");
  repo.write("a.txt", "12345");
  repo.write("dir/inner.txt", "in");
  repo.write("dir/deeper/z.txt", "z");
  const std::string id = repo.commit("Add files", "2020-05-06T07:08:09Z");

  Result<CommitRow> info = git_commit_info(repo.root(), id.substr(0, 8));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, id);
  EXPECT_EQ(info->subject, "Add files") << "without the NUL that ends git's record";
  EXPECT_EQ(info->time, 1588748889);
  EXPECT_EQ(info->author, "Ada");
  // Well-formed hex that names no commit, so the error differs from the vcs.bad_revision expected
  // for option-like text.
  Result<CommitRow> unknown = git_commit_info(repo.root(), "abcdef12");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().msg().key, "runner.program_said");

  Result<std::vector<TreeEntry>> top = git_ls_tree(repo.root(), id, "");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::vector<TreeEntry>{{".gitignore", "blob", 2}, {"a.txt", "blob", 5}, {"dir", "tree", 0}}));
  Result<std::vector<TreeEntry>> dir = git_ls_tree(repo.root(), id, "dir");
  ASSERT_TRUE(dir);
  // Names are relative to the folder asked for, and deeper/z.txt appears only as its folder.
  EXPECT_EQ(*dir, (std::vector<TreeEntry>{{"deeper", "tree", 0}, {"inner.txt", "blob", 2}}));
  EXPECT_TRUE(git_ls_tree(repo.root(), id, "a.txt")->empty()) << "a file is no folder";

  Result<FileBytes> whole = git_cat_blob(repo.root(), id, "dir/inner.txt", 100);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->bytes, "in");
  EXPECT_FALSE(whole->cut);
  // A limit of 3 on a file of 5 bytes returns the first 3 and sets cut.
  Result<FileBytes> cut = git_cat_blob(repo.root(), id, "a.txt", 3);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->bytes, "123");
  EXPECT_TRUE(cut->cut);
  EXPECT_FALSE(git_cat_blob(repo.root(), id, "missing", 100));
}

TEST(GitTree, ALongDiffIsCutWithANote) {
  GitRepo repo;
  repo.write("small.txt", "one\n");
  const std::string first = repo.commit("small");
  Result<CommitDiff> small = git_commit_diff(repo.root(), first, "");
  ASSERT_TRUE(small);
  EXPECT_NE(small->bytes.find("+one"), std::string::npos);
  EXPECT_FALSE(small->note);

  std::string big;
  // This makes about 3.5 million bytes, which must stay above kDiffCap for the size check below to
  // hold.
  for (int i = 0; i < 300000; ++i) big += "line " + std::to_string(i) + "\n";
  repo.write("big.txt", big);
  const std::string second = repo.commit("big");
  Result<CommitDiff> diff = git_commit_diff(repo.root(), second, "");
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->bytes.size(), kDiffCap);
  ASSERT_TRUE(diff->note);
  EXPECT_EQ(diff->note->key, "history.diff_cut");

  // The second commit touched only big.txt, so another path gives an empty diff, which is still a
  // success.
  Result<CommitDiff> other = git_commit_diff(repo.root(), second, "small.txt/");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->bytes.empty()) << "the path limits the diff";
}

TEST(GitTree, RevisionsThatLookLikeOptionsAreRefused) {
  GitRepo repo;
  repo.commit("first");
  // Git reads an argument with a leading dash as an option, and --output names a file to write.
  for (const std::string rev : {"--output=/tmp/x", "-p", ""}) {
    Result<CommitRow> info = git_backend().commit_info(repo.root(), rev);
    ASSERT_FALSE(info) << rev;
    EXPECT_EQ(info.error().msg().key, "vcs.bad_revision");
    EXPECT_FALSE(git_backend().list_tree(repo.root(), rev, ""));
    EXPECT_FALSE(git_backend().commit_diff(repo.root(), rev, ""));
  }
}

}  // namespace
}  // namespace quendral::vcs
