#include "app/ui/panel_marks.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(VcsStateOf, ParentsPassOnOnlyUntrackedAndIgnored) {
  const VcsFileStates states = {
      {"/repo/new", VcsFileState::Untracked},     {"/repo/build", VcsFileState::Ignored},
      {"/repo/src", VcsFileState::Modified},      {"/repo/src/main.c", VcsFileState::Staged},
      {"/repository", VcsFileState::Untracked},  // a sibling, not a parent
  };
  struct Case {
    const char* path;
    std::optional<VcsFileState> want;
  } cases[] = {
      {"/repo/src/main.c", VcsFileState::Staged},
      {"/repo/new/deep/file.txt", VcsFileState::Untracked},
      {"/repo/build/out.o", VcsFileState::Ignored},
      {"/repo/src/other.c", std::nullopt},
      {"/elsewhere/new/x", std::nullopt},
      {"/repository/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vcs_state_of(states, "/repo", c.path), c.want) << c.path;
}

TEST(CompareMark, RelativeToThePanelsSide) {
  const Theme t;
  struct Case {
    CompareState state;
    std::string left, right;
    const Style* left_role;
    const Style* right_role;
  } cases[] = {
      {CompareState::OnlyLeft, "+", "-", &t.git_added, &t.git_ignored},
      {CompareState::OnlyRight, "-", "+", &t.git_ignored, &t.git_added},
      {CompareState::LeftNewer, ">", "<", &t.git_modified, &t.git_renamed},
      {CompareState::RightNewer, "<", ">", &t.git_renamed, &t.git_modified},
      {CompareState::Different, "≠", "≠", &t.git_conflict, &t.git_conflict},
      {CompareState::Same, "=", "=", &t.git_ignored, &t.git_ignored},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_mark(c.state, 0, t), std::make_pair(c.left, c.left_role));
    EXPECT_EQ(compare_mark(c.state, 1, t), std::make_pair(c.right, c.right_role));
  }
}

}  // namespace
}  // namespace quendral
