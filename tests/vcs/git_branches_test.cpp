/*
 * Checks how git's branch list is read, shown as entry names and acted on. The first tests feed
 * text straight to the parsers; the GitBranches tests run real git in a clone that is two commits
 * ahead of its upstream. An entry name such as "topic · First" goes back into git_switch_branch or
 * git_create_branch, which take the branch name out of it, and the tests then ask git itself where
 * HEAD stands. Marker hooks in the clone show whether an operation ran one.
 */
#include "core/vcs/git_branches.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/history/entry_names.h"
#include "core/vcs/git_backend.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

// Joins the fields with the byte 0x1f and keeps empty ones, so eight fields give seven separators
// and a missing field differs from an empty one.
std::string branch_line_of(std::vector<std::string> fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "\x1f" : "") + fields[i];
  return out;
}

TEST(BranchLines, ParsesWhatForEachRefPrints) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::optional<BranchRow> want;
  };
  // The numbers in a row are the time, the commits ahead and the commits behind. "+5" is read as
  // 5, while "12x" gives 0 without losing the row. The last case has a good ref but seven fields
  // instead of eight, and is refused.
  const std::vector<Case> cases = {
      {"current local",
       {"*", "refs/heads/main", "abc", "1700000000", "Ada", "ahead 3, behind 1", "", "Fix the reader"},
       BranchRow{"main", "abc", "Ada", "Fix the reader", 1700000000, 3, 1, false, true}},
      {"remote, behind only",
       {" ", "refs/remotes/origin/feat/x", "def", "+5", "Bo", "behind 2", "", "s"},
       BranchRow{"origin/feat/x", "def", "Bo", "s", 5, 0, 2, true, false}},
      {"vanished upstream, bad time",
       {"", "refs/heads/old", "0", "12x", "", "gone", "", ""}, BranchRow{"old", "0", "", "", 0, 0, 0, false, false}},
      {"remote HEAD is symbolic", {"", "refs/remotes/origin/HEAD", "def", "1", "", "", "refs/remotes/origin/main", ""},
       std::nullopt},
      {"a tag", {"", "refs/tags/v1.0.0", "d", "1", "", "", "", ""}, std::nullopt},
      {"ref too short", {"", "refs/heads", "d", "1", "", "", "", ""}, std::nullopt},
      {"seven fields", {"", "refs/heads/main", "d", "1", "", "", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_branch_line(branch_line_of(c.fields)), c.want);
  }
}

TEST(BranchLines, TrackCountsReadOnlyWhatIsANumber) {
  EXPECT_EQ(track_count("ahead 3, behind 1", "ahead "), 3u);
  EXPECT_EQ(track_count("ahead 3, behind 1", "behind "), 1u);
  EXPECT_EQ(track_count("gone", "ahead "), 0u);
  EXPECT_EQ(track_count("", "behind "), 0u);
  // A match with no number after it is passed over, so the search goes on to the second "ahead "
  // and finds 4.
  EXPECT_EQ(track_count("ahead x, ahead 4", "ahead "), 4u);
  // 99999999999 is more than a 32-bit count can hold (4294967295); the result is 0, not a cut-off
  // number.
  EXPECT_EQ(track_count("ahead 99999999999", "ahead "), 0u);
}

TEST(BranchLines, NamesComeBackFromListedEntries) {
  struct Case {
    const char* entry;
    const char* of_line;
    const char* from_label;
  };
  // Entry names carry the sign ∕ where the branch has a slash, since a file name can't hold one.
  // branch_name_of_line strips the leading "* " marks and the tail but keeps that sign;
  // branch_name_from_label also turns it back into a slash.
  for (const Case& c : std::vector<Case>{
           {"* main ↑2 · Fix the reader", "main", "main"},
           {"* * feat∕x tail", "feat∕x", "feat/x"},
           {"origin∕a∕b · s", "origin∕a∕b", "origin/a/b"},
           {"plain", "plain", "plain"},
           {"", "", ""},
       }) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(branch_name_of_line(c.entry), c.of_line);
    EXPECT_EQ(branch_name_from_label(c.entry), c.from_label);
  }
}

// A repository cloned from another, so that it has remote branches and an
// upstream; the places of repositories are those the program registers.
class GitBranches : public ::testing::Test {
 protected:
  void SetUp() override {
    upstream.write("a.txt", "a\n");
    upstream.commit("First");
    upstream.git({"branch", "feat/x"});
    testing::git_in(upstream.dir(), {"clone", "-q", upstream.root().string(), clone().string()});
    // topic is made before the two commits below, so it stays at "First" while main gets two ahead
    // of origin/main, which is the ↑2 in the listed entry.
    testing::git_in(clone(), {"branch", "topic"});
    testing::write_file(clone() / "b.txt", "b\n");
    testing::git_in(clone(), {"add", "-A"});
    testing::git_in(clone(), {"commit", "-q", "-m", "Add b"});
    testing::git_in(clone(), {"commit", "-q", "--allow-empty", "-m", "Fix the reader"});
    // Hooks that would leave a mark if git ran them.
    for (const char* hook : {"post-checkout", "reference-transaction"}) {
      const fs::path path = clone() / ".git/hooks" / hook;
      // The hooks are put in place after the setup's own commits, which would otherwise run them
      // and leave the mark.
      testing::write_file(path, "#!/bin/sh\ntouch \"$GIT_DIR/../hook-ran\"\n");
      ::chmod(path.c_str(), 0755);
    }
  }
  fs::path clone() const { return upstream.dir() / "c"; }
  fs::path list() const { return clone() / "@branches"; }
  std::string head() const { return testing::git_line(clone(), {"rev-parse", "--abbrev-ref", "HEAD"}); }
  GitRepo upstream;
};

TEST_F(GitBranches, ListsLocalThenRemoteWithoutTheRemoteHead) {
  Result<std::vector<BranchRow>> rows = git_backend().branches(clone());
  ASSERT_TRUE(rows) << rows.error().debug_text();
  std::vector<std::string> names;
  for (const BranchRow& r : *rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"main", "topic", "origin/feat/x", "origin/main"}));
  EXPECT_EQ(history::branch_entry_name(rows->front()), "* main ↑2 · Fix the reader");
  EXPECT_TRUE(rows->at(2).remote);
  EXPECT_EQ(rows->at(0).author, "Ada");
}

TEST_F(GitBranches, SwitchesOnlyFromTheListAndRunsNoHook) {
  Result<std::string> from_folder = git_switch_branch(clone(), "topic");
  ASSERT_FALSE(from_folder);
  EXPECT_EQ(from_folder.error().msg().key, "branches.switch_where");
  EXPECT_FALSE(git_switch_branch(list() / "abcdef", "topic"));
  EXPECT_EQ(head(), "main");

  Result<std::string> said = switch_branch_via_backend(list(), "topic · First");
  ASSERT_TRUE(said) << said.error().debug_text();
  EXPECT_NE(said->find("topic"), std::string::npos);
  EXPECT_EQ(head(), "topic");

  // A remote branch is switched to through a new local branch that tracks
  // it, which the status line names.
  Result<std::string> tracked = git_switch_branch(list(), "origin∕feat∕x · First");
  ASSERT_TRUE(tracked);
  EXPECT_EQ(head(), "feat/x");
  // The entry says origin∕feat∕x but the message names feat/x, so the name has to come from the
  // text the switch returned.
  EXPECT_EQ(switched_message("git", "origin∕feat∕x · First", *tracked), Message("vcs.git_switched", {{"name", "feat/x"}}));
  EXPECT_EQ(testing::git_line(clone(), {"rev-parse", "--abbrev-ref", "feat/x@{upstream}"}), "origin/feat/x");

  Result<std::string> gone = git_switch_branch(list(), "nothing · x");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().msg().key, "branches.gone");
  EXPECT_FALSE(fs::exists(clone() / "hook-ran"));
}

TEST_F(GitBranches, GitsOwnRefusalIsTheError) {
  testing::write_file(clone() / "a.txt", "changed here\n");
  // After this commit main and topic differ in a.txt, so switching would overwrite the uncommitted
  // edit and git refuses. With the same a.txt in both, git would carry the edit along and succeed.
  testing::git_in(clone(), {"commit", "-q", "-am", "Change a"});
  testing::git_in(clone(), {"switch", "-q", "topic"});
  testing::write_file(clone() / "a.txt", "uncommitted\n");
  Result<std::string> said = git_switch_branch(list(), "main");
  ASSERT_FALSE(said);
  EXPECT_EQ(said.error().msg().key, "runner.program_said");
  EXPECT_EQ(head(), "topic");
}

TEST_F(GitBranches, NewBranchesAreCheckedNamesFromHereOrFromAListedBranch) {
  for (const char* bad : {"", "  ", "-x", "a..b", "a b"}) {
    SCOPED_TRACE(bad);
    Result<std::string> made = git_create_branch(clone(), bad, "");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().msg().key, "branches.bad_name");
  }
  // Outer blanks are cut off before the check, whereas a blank inside, as in "a b", makes the name
  // bad.
  ASSERT_TRUE(git_create_branch(clone(), "  here  ", ""));
  EXPECT_EQ(head(), "here");
  const std::string main_id = testing::git_line(clone(), {"rev-parse", "main"});
  EXPECT_EQ(testing::git_line(clone(), {"rev-parse", "HEAD"}), main_id);

  // The entry ".." names no branch: as with an empty one, the new branch starts at the current
  // commit.
  ASSERT_TRUE(git_create_branch(list(), "from-dots", ".."));
  EXPECT_EQ(testing::git_line(clone(), {"rev-parse", "HEAD"}), main_id);

  ASSERT_TRUE(git_create_branch(list(), "from-remote", "origin∕feat∕x · First"));
  EXPECT_EQ(head(), "from-remote");
  EXPECT_EQ(testing::git_line(clone(), {"rev-parse", "HEAD"}), testing::git_line(clone(), {"rev-parse", "origin/feat/x"}));
  EXPECT_FALSE(fs::exists(clone() / "hook-ran"));
}

TEST_F(GitBranches, ALocalFilterRefusesEverythingButABranchAtTheCurrentCommit) {
  // The filter is in the clone's own config, so checking out files could run its command. topic is
  // at another commit and is refused both as a target and as a start; ".." stays at the current
  // commit, where no file has to change.
  testing::git_in(clone(), {"config", "filter.crypt.clean", "cat"});
  Result<std::string> switched = git_switch_branch(list(), "topic");
  ASSERT_FALSE(switched);
  EXPECT_EQ(switched.error().msg().key, "branches.has_filters");
  Result<std::string> made = git_create_branch(list(), "n1", "topic");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().msg().key, "branches.has_filters");
  EXPECT_EQ(head(), "main");
  EXPECT_TRUE(git_create_branch(list(), "n2", ".."));
  EXPECT_EQ(head(), "n2");
}

}  // namespace
}  // namespace quendral::vcs
