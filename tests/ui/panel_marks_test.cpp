/*
 * Checks the marks a file panel puts beside its entries: the version-control state found for a
 * path, and the sign and theme role for a folder comparison. Both are table tests over plain
 * values, so no repository or folder on disk is needed.
 */
#include "app/ui/panel_marks.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(VcsStateOf, ParentsPassOnOnlyUntrackedAndIgnored) {
  using K = vcs::PathStateKind;
  const std::unordered_map<std::string, vcs::PathState> states = {
      {"/repo/new", {false, K::Untracked}},     {"/repo/build", {false, K::Ignored}},
      {"/repo/src", {false, K::Modified}},      {"/repo/src/main.c", {true, K::Added}},
      {"/repository", {false, K::Untracked}},  // a sibling, not a parent
  };
  struct Case {
    const char* path;
    std::optional<K> want;
  } cases[] = {
      {"/repo/src/main.c", K::Added},
      {"/repo/new/deep/file.txt", K::Untracked},
      {"/repo/build/out.o", K::Ignored},
      {"/repo/src/other.c", std::nullopt},
      {"/elsewhere/new/x", std::nullopt},
      {"/repository/x", std::nullopt},
  };
  // An exact entry wins over its parents. Without one, src/other.c does not take Modified from
  // src, as a changed folder says nothing about each file in it.
  for (const auto& c : cases) EXPECT_EQ(vcs_state_of(states, "/repo", c.path), c.want) << c.path;
}

TEST(CompareMark, RelativeToThePanelsSide) {
  const Theme t;
  struct Case {
    FolderEntryState state;
    std::string left, right;
    const Style* left_role;
    const Style* right_role;
  } cases[] = {
      {FolderEntryState::OnlyLeft, "+", "-", &t.git_added, &t.git_ignored},
      {FolderEntryState::OnlyRight, "-", "+", &t.git_ignored, &t.git_added},
      {FolderEntryState::NewerLeft, ">", "<", &t.git_modified, &t.git_renamed},
      {FolderEntryState::NewerRight, "<", ">", &t.git_renamed, &t.git_modified},
      {FolderEntryState::Different, "≠", "≠", &t.git_conflict, &t.git_conflict},
      {FolderEntryState::Same, "=", "=", &t.git_ignored, &t.git_ignored},
  };
  // Side 0 is the left panel and 1 the right. Roles are compared by address, so the result must
  // point into the theme passed in, and two roles of equal colours still count as different.
  for (const auto& c : cases) {
    EXPECT_EQ(compare_mark(c.state, 0, t), std::make_pair(c.left, c.left_role));
    EXPECT_EQ(compare_mark(c.state, 1, t), std::make_pair(c.right, c.right_role));
  }
}

}  // namespace
}  // namespace quendral
