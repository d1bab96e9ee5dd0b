#include "core/vcs/porcelain_status.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral::vcs {
namespace {

using StateKind = PathStateKind;

std::string records(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += p + '\0';
  return out;
}

const char* kSha = "0123456789abcdef0123456789abcdef01234567";

std::string changed(const std::string& xy, const std::string& path) {
  return "1 " + xy + " N... 100644 100644 100644 " + kSha + " " + kSha + " " + path;
}

TEST(PorcelainStatus, ReadsTheBranchHeaders) {
  const WorkTreeStatus s = parse_git_status(
      "/r", records({"# branch.oid " + std::string(kSha), "# branch.head (detached)", "# branch.upstream origin/main",
                     "# branch.ab +3 -1", "# stash 4", "# unknown.key whatever"}));
  EXPECT_EQ(s.root, "/r");
  EXPECT_EQ(s.oid, "0123456");
  EXPECT_EQ(s.head, "(detached)");
  EXPECT_EQ(s.upstream, "origin/main");
  EXPECT_EQ(s.ahead, 3u);
  EXPECT_EQ(s.behind, 1u);
  EXPECT_EQ(s.stash, 4u);
  EXPECT_TRUE(s.paths.empty());

  const WorkTreeStatus odd = parse_git_status("/r", records({"# branch.ab +x", "# stash 99999999999", "# stash"}));
  EXPECT_EQ(odd.ahead, 0u);
  EXPECT_EQ(odd.behind, 0u);
  EXPECT_EQ(odd.stash, 0u);
}

TEST(PorcelainStatus, StatesFromTheIndexAndWorkTreeLetters) {
  struct Case {
    std::string xy;
    StateKind state;
    bool staged;
  };
  const Case cases[] = {
      {".D", StateKind::Deleted, false},  {"MD", StateKind::Deleted, true},   {".M", StateKind::Modified, false},
      {"AT", StateKind::Modified, true},  {"A.", StateKind::Added, true},     {"R.", StateKind::Renamed, true},
      {"C.", StateKind::Renamed, true},   {"D.", StateKind::Deleted, true},   {"M.", StateKind::Modified, true},
      {".A", StateKind::Added, false},    {"RU", StateKind::Renamed, true},   {"XU", StateKind::Modified, true},
  };
  for (const Case& c : cases) {
    const WorkTreeStatus s = parse_git_status("/r", records({changed(c.xy, "f")}));
    ASSERT_EQ(s.paths.count("/r/f"), 1u) << c.xy;
    EXPECT_EQ(s.paths.at("/r/f"), (PathState{c.staged, c.state})) << c.xy;
  }
}

TEST(PorcelainStatus, CountsAndRollsUpIntoTheFolders) {
  const WorkTreeStatus s = parse_git_status(
      "/r", records({changed("M.", "a/b/c.txt"), changed(".A", "new file.txt"), changed(".M", "a/d.txt"),
                     changed(".D", "gone"), "? untracked dir/", "! build/", "! a/b/ignored.o"}));
  EXPECT_EQ(s.staged, 2u) << "M. and the intent-to-add .A";
  EXPECT_EQ(s.modified, 1u);
  EXPECT_EQ(s.deleted, 1u);
  EXPECT_EQ(s.untracked, 1u);
  EXPECT_EQ(s.paths.at("/r/a/b/c.txt"), (PathState{true, StateKind::Modified}));
  EXPECT_EQ(s.paths.at("/r/a/b"), (PathState{true, StateKind::Modified}));
  EXPECT_EQ(s.paths.at("/r/a"), (PathState{true, StateKind::Modified})) << "the larger state, staged OR-ed";
  EXPECT_EQ(s.paths.at("/r/new file.txt"), (PathState{false, StateKind::Added})) << "spaces kept";
  EXPECT_EQ(s.paths.at("/r/untracked dir"), (PathState{false, StateKind::Untracked})) << "the trailing / dropped";
  EXPECT_EQ(s.paths.at("/r/build"), (PathState{false, StateKind::Ignored}));
  EXPECT_EQ(s.paths.at("/r/a/b/ignored.o"), (PathState{false, StateKind::Ignored}));
  EXPECT_EQ(s.paths.count("/r"), 0u) << "the root itself gets no entry";
}

TEST(PorcelainStatus, ARenameIsEnteredUnderItsNewPathOnly) {
  const std::string rename = "2 R. N... 100644 100644 100644 " + std::string(kSha) + " " + kSha + " R100 dir/new name";
  const WorkTreeStatus s = parse_git_status("/r", records({rename, "dir/old name", "? after"}));
  EXPECT_EQ(s.paths.at("/r/dir/new name"), (PathState{true, StateKind::Renamed}));
  EXPECT_EQ(s.paths.count("/r/dir/old name"), 0u);
  EXPECT_EQ(s.paths.count("/r/after"), 1u) << "the record after the old path is read again";
  EXPECT_EQ(s.staged, 1u);
}

TEST(PorcelainStatus, ConflictsWinTheRollUp) {
  const std::string unmerged = "u UU N... 100644 100644 100644 100644 " + std::string(kSha) + " " + kSha + " " +
                               kSha + " src/x.c";
  const WorkTreeStatus s = parse_git_status("/r", records({changed("M.", "src/a.c"), unmerged}));
  EXPECT_EQ(s.conflicts, 1u);
  EXPECT_EQ(s.paths.at("/r/src/x.c"), (PathState{false, StateKind::Conflict}));
  EXPECT_EQ(s.paths.at("/r/src"), (PathState{true, StateKind::Conflict}));
}

TEST(PorcelainStatus, SkipsWhatItCannotRead) {
  const WorkTreeStatus s = parse_git_status(
      "/r", records({"", "1 M", "1 M. short", "12 xx", "u UU too few", "?", "Z what", "? /", "! //",
                     "# branch.head main"}));
  EXPECT_TRUE(s.paths.empty());
  EXPECT_EQ(s.head, "main");
  EXPECT_EQ(s.staged + s.modified + s.deleted + s.untracked + s.conflicts, 0u);
}

TEST(RecordPathWithStage, CountsByStateAndRollsUp) {
  WorkTreeStatus s;
  s.root = "/h";
  record_path_with_stage(s, "d/new", StateKind::Added, true);
  record_path_with_stage(s, "d/old", StateKind::Deleted, false);
  record_path_with_stage(s, "u", StateKind::Untracked, false);
  record_path_with_stage(s, "m", StateKind::Modified, false);
  record_path_with_stage(s, "c", StateKind::Conflict, false);
  EXPECT_EQ(s.staged, 1u);
  EXPECT_EQ(s.deleted, 1u);
  EXPECT_EQ(s.untracked, 1u);
  EXPECT_EQ(s.modified, 1u);
  EXPECT_EQ(s.conflicts, 1u);
  EXPECT_EQ(s.paths.at("/h/d"), (PathState{true, StateKind::Deleted}));
}

}  // namespace
}  // namespace quendral::vcs
