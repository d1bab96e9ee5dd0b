/*
 * Tests the Mercurial backend on literal text, on real repositories made by HgRepo, and against a
 * script that reports an old hg. Each HgRepository test starts from one commit, whose id is kept
 * in first, and adds its own changes and commits with fixed times that can be compared. The last
 * test relies on notice facts shared by the whole process, so it resets them before and after.
 */
#include "core/vcs/hg_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/notices/notices.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_branches.h"
#include "core/vcs/hg_command.h"
#include "tests/history/fake_tools.h"
#include "tests/support/file_io.h"
#include "tests/vcs/hg_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::HgRepo;

TEST(HgLines, VersionGateAndBookmarkNames) {
  struct Version {
    const char* text;
    bool ok;
  };
  // The gate opens at 5.4, and a release candidate of 5.4 passes. A minor number is required, so
  // "version 5" fails. Numbers must be compared as numbers: 10.0 is newer than 5.4 although it
  // sorts lower as text, and a major number too large for 32 bits still counts as new.
  for (const Version& v : std::vector<Version>{{"Mercurial Distributed SCM (version 6.5.2)\n", true},
                                               {"Mercurial Distributed SCM (version 5.3)\n", false},
                                               {"Mercurial Distributed SCM (version 5.4rc0)\n", true},
                                               {"version 5", false},
                                               {"version 10.0", true},
                                               {"version 99999999999.6.1", true},
                                               {"no such text", false}}) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(hg_version_text_ok(v.text), v.ok);
  }
  // Mercurial reads an all-digit name as a revision number and a colon as a range, so both are
  // refused. White space is refused even as a non-ASCII no-break space, as are control characters
  // and a leading dash.
  for (const char* bad : {"", "-x", "a b", "a:b", "123", "a\tb", "a\u00a0b", "x\x7f"}) EXPECT_FALSE(hg_bookmark_name_ok(bad)) << bad;
  for (const char* good : {"123a", "feat/x", "\u00e9t\u00e9"}) EXPECT_TRUE(hg_bookmark_name_ok(good)) << good;
}

TEST(HgLines, TemplatesReadLeniently) {
  // The literals are split after \x1f because a C++ hex escape swallows any hex digits that follow
  // it: "\x1fabc" would be one escape. The last field keeps further separators, so the first
  // subject contains one. The row with three fields is dropped, while an unreadable time keeps its
  // row and becomes 0.
  std::vector<BranchRow> rows = parse_hg_branch_rows(
      "feat/x\x1fTrue\x1f" "abc\x1f" "1700000000 -3600\x1f" "Ada\x1fsubject\x1fwith unit\n"
      "short\x1fTrue\x1fnode\n"
      "old\x1f" "False\x1f" "def\x1fnot a time\x1f" "Bo\x1fs\n",
      true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (BranchRow{"feat/x", "abc", "Ada", "subject\x1fwith unit", 1700000000, 0, 0, false, true}));
  EXPECT_EQ(rows[1].time, 0u);
  // With false as the second argument, even a row marked True is not current.
  EXPECT_FALSE(parse_hg_branch_rows("b\x1fTrue\x1fn\x1f" "1 0\x1f" "a\x1fs\n", false)[0].current);

  // A plus sign is accepted, but a negative time rejects the whole commit row, unlike the branch
  // rows above, where a bad time becomes 0. A row without its subject field is rejected too.
  std::optional<CommitRow> row = parse_hg_commit_row("n\x1f+12 0\x1f" "Ada\x1f" "Fix it");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->time, 12);
  EXPECT_FALSE(parse_hg_commit_row("n\x1f-12 0\x1f" "Ada\x1f" "Fix"));
  EXPECT_FALSE(parse_hg_commit_row("n\x1f" "12 0\x1f" "Ada"));

  // Text made only of hex digits is wrapped in id(), so "123" is looked up as a node id prefix and
  // not as hg's local revision number 123. Names such as tip pass unchanged.
  EXPECT_EQ(hg_rev_arg("0123abcDEF"), "id(0123abcDEF)");
  EXPECT_EQ(hg_rev_arg("123"), "id(123)");
  EXPECT_EQ(hg_rev_arg("tip"), "tip");
  EXPECT_EQ(hg_rev_arg("."), ".");
  // The result is the first path component below the folder. The trailing slash of the prefix
  // keeps srcx/ from matching src/.
  EXPECT_EQ(entry_name_under("src/", "src/sub/f.c"), "sub");
  EXPECT_EQ(entry_name_under("src/", "srcx/f.c"), std::nullopt);
  EXPECT_EQ(entry_name_under("", "a.txt"), "a.txt");
  EXPECT_EQ(repo_relative_path("/r", "/r/src", "a.c"), "src/a.c");
  // A folder outside the repository root adds no prefix, so the name comes back as given.
  EXPECT_EQ(repo_relative_path("/r", "/elsewhere", "a.c"), "a.c");
  EXPECT_EQ(repo_relative_path("/r", "/r", ""), "");
}

class HgRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("a.txt", "a\n");
    repo.write("src/main.c", "int main;\n");
    first = repo.commit("First", 1600000000);
  }
  // No test creates this path on disk. The switch and create calls must work out the repository
  // from it.
  fs::path list() const { return repo.root() / "@branches"; }
  HgRepo repo;
  std::string first;
};

TEST_F(HgRepository, StatusCountsChangesAndNamesTheHead) {
  // Compares addresses, so this holds only while hg_backend() returns the same object on each
  // call.
  ASSERT_EQ(&detect_vcs(repo / "src"), &hg_backend());
  repo.write("src/main.c", "int main(void);\n");
  repo.write("new.txt", "n\n");
  // Without this, new.txt would count as untracked together with loose.txt, and staged would be 0.
  repo.hg({"add", "new.txt"});
  repo.write("loose.txt", "l\n");
  // Deleted without telling hg, which reports such a file as missing; the status must still count
  // it as deleted.
  fs::remove(repo / "a.txt");
  std::optional<WorkTreeStatus> s = hg_backend().status(repo / "src");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vcs, "hg");
  EXPECT_EQ(s->root, repo.root());
  EXPECT_EQ(s->head, "default");
  EXPECT_EQ(s->modified, 1u);
  EXPECT_EQ(s->staged, 1u);
  EXPECT_EQ(s->deleted, 1u);
  EXPECT_EQ(s->untracked, 1u);
  // A folder takes on the state of a change inside it: src is Modified because src/main.c is.
  EXPECT_EQ(s->paths.at((repo / "src").string()).state, PathStateKind::Modified);
  EXPECT_EQ(s->paths.at((repo / "new.txt").string()).state, PathStateKind::Added);
  EXPECT_FALSE(s->operation);

  // An active bookmark takes the place of the named branch as the head.
  repo.hg({"bookmark", "work"});
  EXPECT_EQ(hg_backend().status(repo.root())->head, "work");
}

TEST_F(HgRepository, BookmarksComeBeforeBranches) {
  repo.hg({"bookmark", "feat/x"});
  repo.write("b.txt", "b\n");
  // The new branch name takes effect with the next commit, so stable begins at the second commit
  // and default stays at the first.
  repo.hg({"branch", "-q", "stable"});
  const std::string second = repo.commit("On stable", 1600000100);
  Result<std::vector<BranchRow>> rows = hg_backend().branches(repo.root());
  ASSERT_TRUE(rows) << rows.error().debug_text();
  std::vector<std::string> names;
  for (const BranchRow& r : *rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"feat/x", "stable", "default"}));
  // The active bookmark moved on with the commit; no branch is current
  // while a bookmark is active.
  EXPECT_EQ(rows->at(0), (BranchRow{"feat/x", second, "Ada", "On stable", 1600000100, 0, 0, false, true}));
  EXPECT_FALSE(rows->at(1).current);
  EXPECT_EQ(rows->at(2).commit, first);

  // With no bookmark active, the working copy's named branch, stable, becomes the current row.
  repo.hg({"bookmark", "--inactive"});
  rows = hg_backend().branches(repo.root());
  ASSERT_TRUE(rows);
  EXPECT_EQ(std::vector<bool>({rows->at(0).current, rows->at(1).current, rows->at(2).current}),
            std::vector<bool>({false, true, false}));
}

TEST_F(HgRepository, SwitchesAndBookmarksOnlyWithPlainConfiguration) {
  repo.hg({"bookmark", "feat/x"});
  repo.write("b.txt", "b\n");
  const std::string second = repo.commit("Second", 1600000200);
  // Put on the first commit while the working copy is at the second, so that switching to it has
  // to update files and would trigger the hooks below.
  repo.hg({"bookmark", "-r", first, "old"});
  // A hook of the repository's own would leave a mark if hg ran it.
  testing::write_file(repo / ".hg/hgrc", "[hooks]\nupdate = touch ../hook-ran\npreupdate = touch ../hook-ran\n");

  // The text is a row label: the name, a separator and the subject. Only "old" may be taken as the
  // name.
  Result<std::string> switched = switch_branch_via_backend(list(), "old · First");
  ASSERT_TRUE(switched) << switched.error().debug_text();
  EXPECT_EQ(switched_message("hg", "old · First", *switched), Message("vcs.hg_switched", {{"name", "old"}}));
  EXPECT_EQ(repo.line({"log", "-r", ".", "-T", "{node}"}), first);
  // Hooks run in the repository root, so ../hook-ran would land in the scratch folder that holds
  // the repository.
  EXPECT_FALSE(fs::exists(repo.dir() / "hook-ran"));

  // The new name is trimmed to "x". The start label has a look-alike in place of the slash, since
  // a file name cannot contain a real one, and it must be read back as feat/x. The working copy is
  // at the first commit here, so ending at the second shows that the label was followed.
  Result<std::string> made = hg_backend().create_branch(list(), "  x  ", "feat∕x · Second");
  ASSERT_TRUE(made) << made.error().debug_text();
  EXPECT_EQ(created_message("hg", "  x  ", *made), Message("vcs.hg_created", {{"name", "x"}}));
  EXPECT_EQ(repo.line({"log", "-r", ".", "-T", "{node} {activebookmark}"}), second + " x");
  EXPECT_FALSE(fs::exists(repo.dir() / "hook-ran"));

  Result<std::string> bad = hg_backend().create_branch(repo.root(), "123", "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().msg(), Message("vcs.hg_bad_name", {{"name", "123"}}));
  Result<std::string> gone = hg_backend().switch_branch(list(), "nothing");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().msg().key, "branches.gone");
}

TEST_F(HgRepository, OwnExtensionsFiltersAndIncludesRefuseTheSwitch) {
  repo.hg({"bookmark", "old"});
  struct Case {
    const char* file;
    const char* text;
    bool refused;
  };
  // Section names match exactly: other capitals or spaces inside the brackets make a different
  // section and do not block the switch. Doubled brackets and an indented %include do.
  for (const Case& c : std::vector<Case>{{"hgrc", "[extensions]\nlargefiles =\n", true},
                                         {"hgrc", "[Extensions]\n", false},
                                         {"hgrc", "[[decode]]\n", true},
                                         {"hgrc", "  %include /etc/other\n", true},
                                         {"hgrc", "[ extensions ]\n", false},
                                         {"requires", "store\n largefiles \n", true}}) {
    SCOPED_TRACE(c.text);
    const std::string kept = testing::read_file(repo / ".hg" / c.file);
    // The requires file is extended, not replaced, because hg needs its original entries to open
    // the repository. The old text is put back after each case, so cases do not add up.
    testing::write_file(repo / ".hg" / c.file, std::string(c.file) == "requires" ? kept + c.text : c.text);
    Result<std::string> switched = hg_backend().switch_branch(list(), "old");
    // For hgrc, only the key vcs.hg_has_filters counts as a refusal; for requires, any failure
    // does.
    if (std::string(c.file) == "requires")
      EXPECT_FALSE(switched);  // hg itself cannot read such a store without the extension
    else
      EXPECT_EQ(!switched && switched.error().msg().key == "vcs.hg_has_filters", c.refused);
    testing::write_file(repo / ".hg" / c.file, std::string(c.file) == "requires" ? kept : "");
  }
}

TEST_F(HgRepository, HistoryReadsCommitsFilesAndLastChanges) {
  repo.write("src/util.c", "u\n");
  repo.write("bin/run", "#!/bin/sh\n");
  ::chmod((repo / "bin/run").c_str(), 0755);
  const std::string second = repo.commit("Second", 1600000300);

  // Two commits exist and the limit is 1, so the newest is returned and truncated is set. The path
  // below has a single commit under a limit of 5, so its list is whole.
  Result<CommitList> all = hg_backend().commits(repo.root(), ".", 1);
  ASSERT_TRUE(all) << all.error().debug_text();
  ASSERT_EQ(all->rows.size(), 1u);
  EXPECT_TRUE(all->truncated);
  EXPECT_EQ(all->rows[0].id, second);
  Result<CommitList> of_a = hg_backend().commits(repo.root(), "a.txt", 5);
  ASSERT_TRUE(of_a);
  ASSERT_EQ(of_a->rows.size(), 1u);
  EXPECT_FALSE(of_a->truncated);
  EXPECT_EQ(of_a->rows[0].subject, "First");

  Result<std::vector<TreeEntry>> top = hg_backend().list_tree(repo.root(), second, "");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::vector<TreeEntry>{{"a.txt", "blob", 2}, {"bin", "tree", 0}, {"src", "tree", 0}}));
  Result<std::vector<TreeEntry>> bin = hg_backend().list_tree(repo.root(), second, "bin");
  ASSERT_TRUE(bin);
  EXPECT_EQ(*bin, (std::vector<TreeEntry>{{"run", "exec", 10}}));
  // An unknown revision gives an empty list, not an error.
  EXPECT_TRUE(hg_backend().list_tree(repo.root(), "nosuchrev", "")->empty());

  Result<FileBytes> bytes = hg_backend().read_file_at(repo / "src", first, "main.c", 4);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "int ");
  EXPECT_TRUE(bytes->cut);

  // HEAD is git's word; here it must resolve to the parent of the working copy.
  EXPECT_EQ(hg_backend().resolve_rev(repo.root(), "HEAD"), second);
  EXPECT_TRUE(hg_backend().is_ancestor(repo.root(), first, second));
  // A commit counts as its own ancestor.
  EXPECT_TRUE(hg_backend().is_ancestor(repo.root(), second, second));
  EXPECT_FALSE(hg_backend().is_ancestor(repo.root(), second, first));
  Result<CommitRow> info = hg_backend().commit_info(repo.root(), first);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->time, 1600000000);

  Result<PathHistory> last = hg_backend().path_history(repo.root(), second, "");
  ASSERT_TRUE(last) << last.error().debug_text();
  // An incomplete walk leaves names without a commit: the checks below would read nothing.
  ASSERT_TRUE(last->complete);
  EXPECT_EQ(last->last_commits.at("a.txt")->subject, "First");
  // A folder's last commit is the newest one that touched anything below it: src/util.c came with
  // the second, although src/main.c dates from the first.
  EXPECT_EQ(last->last_commits.at("src")->subject, "Second");
  EXPECT_EQ(last->last_commits.at("bin")->short_id, second.substr(0, 7));

  // The range leaves out its older end, so only the second commit is returned. Its text includes
  // the names of the changed files.
  Result<std::vector<LogRecord>> messages = hg_backend().commit_messages(repo.root(), second, first, 10);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 1u);
  EXPECT_EQ(messages->at(0).id, second);
  EXPECT_NE(messages->at(0).text.find("src/util.c"), std::string::npos);
}

TEST_F(HgRepository, CopyOutStreamsLargeFilesAndDiffsAreCut) {
  std::string big(3 * 1024 * 1024, 'x');
  // A newline at every hundredth byte makes 3 MiB of ordinary text lines, enough to push the diff
  // over the 2 MiB limit checked below.
  for (std::size_t i = 0; i < big.size(); i += 100) big[i] = '\n';
  repo.write("data/big.txt", big);
  repo.write("data/tool", "#!/bin/sh\n");
  ::chmod((repo / "data/tool").c_str(), 0755);
  const std::string second = repo.commit("Big", 1600000400);

  Result<CommitDiff> diff = hg_backend().commit_diff(repo.root(), second, "");
  ASSERT_TRUE(diff);
  EXPECT_LE(diff->bytes.size(), 2u * 1024 * 1024);
  EXPECT_EQ(diff->note, Message("history.diff_cut"));

  testing::ScratchDir out;
  HistoryLocation folder{repo / "data", repo.root(), "data", second, HistoryPlace::History, HistoryScope::Branch};
  ASSERT_TRUE(hg_backend().copy_out(folder, second, out / "data", 0));
  // The limit on diffs must not apply to copies, so the whole 3 MiB is compared.
  EXPECT_EQ(testing::read_file(out / "data/big.txt"), big);
  struct stat st {};
  ASSERT_EQ(::stat((out / "data/tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(st.st_mtime, 1600000400);
  // Writing entries into a folder changes its modification time, so the commit's time has to be
  // set on the folder after its files are in place.
  ASSERT_EQ(::stat((out / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000400);

  HistoryLocation file{repo / "a.txt", repo.root(), "a.txt", first, HistoryPlace::History, HistoryScope::Branch};
  // For a single file the destination is the full target name, not a folder to put it in.
  ASSERT_TRUE(hg_backend().copy_out(file, first, out / "a-copy.txt", 0));
  EXPECT_EQ(testing::read_file(out / "a-copy.txt"), "a\n");
  HistoryLocation missing{repo / "nope", repo.root(), "nope", first, HistoryPlace::History, HistoryScope::Branch};
  EXPECT_FALSE(hg_backend().copy_out(missing, first, out / "nope", 0));
  // A failed copy must leave nothing at the destination.
  EXPECT_FALSE(fs::exists(out / "nope"));
}

TEST(HgMissing, AnOldHgGivesGitsStatusAndTheNotice) {
  testing::GitRepo git;
  git.write("a.txt", "a\n");
  git.commit("first");
  fs::create_directories(git / "sub/.hg");
  git.write("sub/b.txt", "b\n");
  testing::FakeTools tools;
  tools.add("hg", "echo 'Mercurial Distributed SCM (version 5.3)'\n");
  // Clears what earlier tests in the same process may have recorded about missing tools.
  reset_notice_facts();
  std::optional<WorkTreeStatus> s = detect_vcs(git / "sub").status(git / "sub");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vcs, "git");
  // The one untracked file is sub/b.txt; git does not list the empty .hg folder.
  EXPECT_EQ(s->untracked, 1u);
  EXPECT_TRUE(vcs_tool_missing(MissingVcsTool::Mercurial));
  // Unlike status, the branch list does not fall back to git: it fails with the key of the notice.
  Result<std::vector<BranchRow>> rows = detect_vcs(git / "sub").branches(git / "sub");
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().msg().key, "notice.hg_missing");
  reset_notice_facts();
}

}  // namespace
}  // namespace quendral::vcs
