/*
 * Tests the Jujutsu backend's text parsers, its fallback to git when jj cannot be used, and its
 * reading of jj's output. The fallback tests keep a git store beside .jj or inside it and compare
 * the answers with git's or with known commits. The FakeJj tests run a shell script as jj that
 * accepts only exact arguments and templates, so a change to a command in the backend has to be
 * repeated in the script or its variables.
 */
#include "core/vcs/jj_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/notices/notices.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_backend.h"
#include "tests/history/fake_tools.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

TEST(JjLines, RenamesResolveToTheNewPath) {
  // The braces hold the old and new parts, and the text around them is kept. An empty new part
  // must not leave a double slash, so "src/{sub => }/f.txt" becomes "src/f.txt", and a leading
  // slash is dropped. Braces in the wrong order are part of an ordinary name.
  for (auto [text, want] : std::vector<std::pair<const char*, const char*>>{
           {"{a => b}/f.txt", "b/f.txt"},
           {"src/{sub => }/f.txt", "src/f.txt"},
           {"dir/{old.txt => new.txt}", "dir/new.txt"},
           {"{ => /x}/f", "x/f"},
           {"plain.txt", "plain.txt"},
           {"a} => {b", "a} => {b"},
       }) {
    EXPECT_EQ(jj_renamed_path(text), want) << text;
  }
  // Quotes and backslashes are escaped so that the path can stand inside a quoted jj string.
  EXPECT_EQ(jj_quoted_path("a\"b\\c"), "a\\\"b\\\\c");
}

TEST(JjLines, SummaryHeadsAndBookmarks) {
  // Added and renamed files both count as staged, which gives 2. The carriage return is stripped,
  // and the unknown letter X and the M without a path are skipped.
  WorkTreeStatus s = parse_jj_summary(
      "/r", "M a.txt\nA dir/b.txt\nR dir/{old.txt => new.txt}\r\nD gone.txt\nX what\nM\n");
  EXPECT_EQ(s.staged, 2u);
  EXPECT_EQ(s.modified, 1u);
  EXPECT_EQ(s.deleted, 1u);
  EXPECT_EQ(s.paths.at("/r/dir/new.txt").state, PathStateKind::Renamed);
  // This folder holds both an added and a renamed file, and Renamed is the state it shows.
  EXPECT_EQ(s.paths.at("/r/dir").state, PathStateKind::Renamed);
  EXPECT_EQ(s.paths.at("/r/gone.txt").state, PathStateKind::Deleted);

  // The fields are the working copy flag, change id, bookmarks and conflict flag. The id and the
  // conflict come from the row flagged true, while the head comes from the row that has bookmarks.
  // Lines with too few fields are ignored.
  read_jj_heads(s, "false\x1fqqq\x1f\x1f" "false\n"
                   "true\x1fzyxwvuts\x1f\x1ftrue\n"
                   "false\x1f" "abcd\x1f" "main,dev\x1f" "false\n"
                   "broken line\n");
  EXPECT_EQ(s.revision, "zyxwvuts");
  EXPECT_EQ(s.operation, "conflict");
  EXPECT_EQ(s.head, "main,dev");

  // An empty second field marks a local bookmark. Local rows come first whatever the input order,
  // a remote gets its name appended as in main@origin, and rows of the remote named git are
  // dropped. A bookmark with no single target prints nothing after its second separator and is
  // dropped too.
  std::vector<BranchRow> rows = parse_jj_bookmarks(
      "main\x1forigin\x1f" "c1\x1f" "5\x1f" "Bo\x1f" "false\x1fs1\n"
      "main\x1f\x1f" "c1\x1f" "5\x1f" "Bo\x1ftrue\x1fs1\n"
      "main\x1fgit\x1f" "c1\x1f" "5\x1f" "Bo\x1f" "false\x1fs1\n"
      "conflicted\x1f\x1f\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (BranchRow{"main", "c1", "Bo", "s1", 5, 0, 0, false, true}));
  EXPECT_EQ(rows[1], (BranchRow{"main@origin", "c1", "Bo", "s1", 5, 0, 0, true, false}));
}

// A git repository with ".jj" beside ".git", without jj on the PATH.
class JjBesideGit : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("a.txt", "a\n");
    repo.commit("First");
    repo.git({"branch", "side"});
    // Changes made after the commit give the status one modified and one untracked file, so
    // comparing the two backends does not compare empty results.
    repo.write("a.txt", "changed\n");
    repo.write("new.txt", "n\n");
    fs::create_directories(repo / ".jj/repo");
    env.set("PATH", "/usr/bin:/bin");
    // Whether jj is missing is remembered across tests in the process, so it is cleared here and
    // again in TearDown.
    reset_notice_facts();
  }
  void TearDown() override { reset_notice_facts(); }
  GitRepo repo;
  testing::ScopedEnv env;
};

TEST_F(JjBesideGit, WithoutJjGitAnswersAndTheNoticeIsOffered) {
  ASSERT_EQ(&detect_vcs(repo.root()), &jj_backend());
  std::optional<WorkTreeStatus> jj = jj_backend().status(repo.root());
  std::optional<WorkTreeStatus> git = git_backend().status(repo.root());
  ASSERT_TRUE(jj && git);
  EXPECT_EQ(jj->paths, git->paths);
  EXPECT_EQ(jj->head, git->head);
  // The jj backend was asked, but the status names git, which supplied the answer.
  EXPECT_EQ(jj->vcs, "git");
  EXPECT_TRUE(vcs_tool_missing(MissingVcsTool::Jujutsu));
  EXPECT_EQ(jj_backend().commits(repo.root(), ".", 10)->rows, git_backend().commits(repo.root(), ".", 10)->rows);
  EXPECT_EQ(*jj_backend().branches(repo.root()), *git_backend().branches(repo.root()));
  EXPECT_EQ(jj_backend().resolve_rev(repo.root(), "HEAD"), git_backend().resolve_rev(repo.root(), "HEAD"));
  // Writing is refused even though git answers the reads and the branch side exists.
  EXPECT_EQ(jj_backend().switch_branch(repo.root(), "side").error().msg().key, "vcs.jj_read_only");
}

TEST_F(JjBesideGit, AConfigWithoutItsIdLeavesJjUnrunAndSaysNothing) {
  testing::FakeTools tools;
  tools.add("jj", "touch \"$0.ran\"; exit 3\n");
  // A config.toml without a config-id file beside it makes jj unusable for this repository. Git
  // answers instead, but jj does not count as missing, so no notice is due.
  testing::write_file(repo / ".jj/repo/config.toml", "[user]\n");
  std::optional<WorkTreeStatus> s = jj_backend().status(repo.root());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vcs, "git");
  EXPECT_FALSE(vcs_tool_missing(MissingVcsTool::Jujutsu));
  testing::write_file(repo / ".jj/repo/config-id", "1\n");
  // The config-id file alone turns the answer to true, although this jj exits with 3 when run.
  EXPECT_TRUE(jj_usable(repo.root()));
}

TEST(JjStore, WithoutGitBesideItTheStoreInsideJjAnswers) {
  GitRepo source;
  source.write("a.txt", "a\n");
  const std::string head = source.commit("First");
  testing::ScratchDir scratch;
  const fs::path root = scratch / "w";
  fs::create_directories(root / ".jj/repo/store");
  testing::git_in(scratch.path(), {"clone", "-q", "--bare", source.root().string(), (root / ".jj/repo/store/git").string()});
  // Names the git store relative to .jj/repo/store, which is where the bare clone was put.
  testing::write_file(root / ".jj/repo/store/git_target", "git\n");
  // Keeps .jj out of the untracked files, which would otherwise number 2 below.
  testing::write_file(root / ".jj/repo/store/git/info/exclude", "/.jj/\n");
  // A bare clone has no index. The reset fills one from HEAD, so a.txt counts as tracked and
  // unchanged and b.txt is the only untracked file.
  testing::git_in(root, {"--git-dir=" + (root / ".jj/repo/store/git").string(), "--work-tree=" + root.string(),
                         "reset", "-q"});
  testing::write_file(root / "a.txt", "a\n");
  testing::write_file(root / "b.txt", "b\n");
  testing::ScopedEnv env;
  env.set("PATH", "/usr/bin:/bin");
  EXPECT_EQ(jj_backend().resolve_rev(root, "HEAD"), head);
  Result<CommitList> commits = jj_backend().commits(root, ".", 10);
  ASSERT_TRUE(commits) << commits.error().debug_text();
  ASSERT_EQ(commits->rows.size(), 1u);
  EXPECT_EQ(commits->rows[0].id, head);
  std::optional<WorkTreeStatus> s = jj_backend().status(root);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->untracked, 1u);
  // The root is the working folder, not the git store inside .jj.
  EXPECT_EQ(s->root, root);
}

// A jj of the test's own: it checks the six leading arguments and the
// templates byte for byte, and prints recorded records.
class FakeJj : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("a.txt", "a\n");
    head = repo.commit("First");
    fs::create_directories(repo / ".jj/repo");
    // The templates are passed in the environment so that the script can compare them without a
    // second layer of shell quoting. The doubled backslashes leave \x1f as text for jj itself to
    // interpret.
    env.set("JJ_HEADS", "current_working_copy ++ \"\\x1f\" ++ change_id.shortest(8) ++ \"\\x1f\" ++ "
                        "local_bookmarks.map(|b| b.name()).join(\",\") ++ \"\\x1f\" ++ conflict ++ \"\\n\"")
        .set("JJ_BOOKMARKS",
             "name ++ \"\\x1f\" ++ remote ++ \"\\x1f\" ++ if(normal_target, normal_target.commit_id() ++ \"\\x1f\" ++ "
             "normal_target.author().timestamp().format(\"%s\") ++ \"\\x1f\" ++ normal_target.author().name() ++ "
             "\"\\x1f\" ++ normal_target.contained_in(\"@ | @-\") ++ \"\\x1f\" ++ "
             "normal_target.description().first_line()) ++ \"\\n\"")
        .set("JJ_COMMITS", "commit_id ++ \"\\x1f\" ++ author.timestamp().format(\"%s\") ++ \"\\x1f\" ++ "
                           "author.name() ++ \"\\x1f\" ++ description.first_line() ++ \"\\x00\"")
        .set("JJ_HEAD_ID", head);
    // After the six leading arguments are shifted away, each branch matches one whole command, and
    // anything else exits with 2. The commit branch expects -n 3 for a limit of 2, the extra
    // record being what reveals a longer history. Its output starts with a stray newline that must
    // not end up in the first id.
    tools.add("jj", R"SH(
[ "$1" = --ignore-working-copy ] && [ "$2" = --no-pager ] && [ "$3" = --color=never ] &&
[ "$4" = '--config=signing.backends.gpg.program=""' ] &&
[ "$5" = '--config=signing.backends.gpgsm.program=""' ] &&
[ "$6" = '--config=signing.backends.ssh.program=""' ] || { echo "leading arguments: $*" >&2; exit 2; }
shift 6
US=$(printf '\037')
if [ "$1 $2 $3 $4 $5" = "log --no-graph -r @ | heads(::@ & bookmarks()) -T" ] && [ "$6" = "$JJ_HEADS" ]; then
  printf 'true\037kmxqvzot\037\037true\nfalse\037plrwsnyu\037main\037false\n'
elif [ "$1 $2 $3 $4" = "bookmark list --all-remotes -T" ] && [ "$5" = "$JJ_BOOKMARKS" ]; then
  printf '%s\n' "main${US}origin${US}c1${US}5${US}Bo${US}false${US}Remote one" "main${US}${US}c1${US}5${US}Bo${US}true${US}Local one"
elif [ "$1 $2 $3 $4 $5 $6 $7" = 'log --no-graph -n 3 -r ::@ & files("sub dir/a\"b") -T' ] && [ "$8" = "$JJ_COMMITS" ]; then
  printf '\n%s\000' "c2${US}7${US}Ada${US}Second"
  printf '%s\000' "c1${US}6${US}Ada${US}First"
elif [ "$1 $2 $3 $4 $5 $6" = "log --no-graph -r @- -T commit_id ++ \"\\n\"" ]; then
  printf '%s\n' "$JJ_HEAD_ID"
else
  echo "unexpected: $*" >&2; exit 2
fi
)SH");
  }
  GitRepo repo;
  std::string head;
  testing::FakeTools tools;
  testing::ScopedEnv env;
};

TEST_F(FakeJj, StatusLineCarriesTheChangeIdAndConflicts) {
  repo.write("a.txt", "changed\n");
  std::optional<WorkTreeStatus> s = detect_vcs(repo.root()).status(repo.root());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vcs, "jj");
  EXPECT_EQ(s->revision, "kmxqvzot");
  EXPECT_EQ(s->operation, "conflict");
  EXPECT_EQ(s->head, "main");
  // The script has no reply to a request for changed files, so this count has to come from git.
  EXPECT_EQ(s->modified, 1u);
  EXPECT_FALSE(s->oid);
}

TEST_F(FakeJj, BookmarksCommitsAndHeadComeFromJj) {
  Result<std::vector<BranchRow>> rows = jj_backend().branches(repo.root());
  ASSERT_TRUE(rows) << rows.error().debug_text();
  ASSERT_EQ(rows->size(), 2u);
  // The script prints main@origin first, so the local bookmark leads only because the rows are
  // reordered.
  EXPECT_EQ(rows->at(0).name, "main");
  EXPECT_TRUE(rows->at(0).current);
  EXPECT_EQ(rows->at(1).name, "main@origin");

  // The quote in the path must arrive escaped as a\"b inside files("..."), or the script rejects
  // the command.
  Result<CommitList> list = jj_backend().commits(repo.root(), "sub dir/a\"b", 2);
  ASSERT_TRUE(list) << list.error().debug_text();
  ASSERT_EQ(list->rows.size(), 2u);
  EXPECT_EQ(list->rows[0].id, "c2");
  EXPECT_EQ(list->rows[0].time, 7);
  // Three records were requested and two came back, so nothing was left out.
  EXPECT_FALSE(list->truncated);

  // HEAD maps to @-, the parent of jj's working copy commit, which is the last git commit here.
  EXPECT_EQ(jj_backend().resolve_rev(repo.root(), "HEAD"), head);
  EXPECT_EQ(jj_backend().create_branch(repo.root(), "x", "").error().msg().key, "vcs.jj_read_only");
}

}  // namespace
}  // namespace quendral::vcs
