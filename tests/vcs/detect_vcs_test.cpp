/*
 * Checks which version control system a folder gets from the marker folders at or above it, and
 * which paths count as lying in a whole-repository place. The detection cases build their markers
 * in a fresh scratch folder with make_markers, hold the prefer_git setting in a PreferGit object,
 * and then ask about a path below. The setting has to be in force before the question, because it
 * changes the answer for a folder that has both .jj and .git.
 */
#include "core/vcs/detect_vcs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/vcs/git_place.h"
#include "tests/support/running_settings.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Makes the markers named below `root`: a name ending in "/" is a folder,
// any other a file.
void make_markers(const fs::path& root, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    if (e.back() == '/') {
      fs::create_directories(root / e);
    } else {
      // The folders of a file have to exist before it is written: for "w/.svn/wc.db" this makes
      // w/.svn first.
      fs::create_directories((root / e).parent_path());
      testing::write_file(root / e, "");
    }
  }
}

// The program's prefer_git setting for one scope, as the program's hook
// reads it.
class PreferGit {
 public:
  explicit PreferGit(bool on) { settings_.prefer_git(on); }

 private:
  testing::ScopedRunningSettings settings_;
};

TEST(DetectVcs, TheNearestMarkerDecides) {
  struct Case {
    std::vector<std::string> markers;
    std::string asked;  // below the scratch folder
    VcsSystem want;
  };
  // Distance is compared first and the kind second: .hg in w/sub beats .git in w, but within one
  // folder .jj beats .git and .git beats .hg. With no marker at all the answer is Git.
  const std::vector<Case> cases = {
      {{"w/.jj/", "w/.git/"}, "w", VcsSystem::Jj},
      {{"w/.hg/", "w/.git/"}, "w", VcsSystem::Git},
      {{"w/.hg/", "w/.jj/"}, "w", VcsSystem::Jj},
      {{"w/.git"}, "w", VcsSystem::Git},                    // a linked worktree's .git file
      {{"w/.jj", "w/.hg"}, "w", VcsSystem::Git},            // files are no markers
      {{"w/.svn/"}, "w", VcsSystem::Git},                   // no wc.db
      {{"w/.svn/wc.db", "w/sub/.git/"}, "w/sub/x", VcsSystem::Git},
      {{"w/.git/", "w/sub/.hg/"}, "w/sub", VcsSystem::Hg},
      {{"w/.svn/wc.db"}, "w/deep/er", VcsSystem::Svn},
      {{"w/CVS/Entries", "w/sub/CVS/Entries"}, "w/sub", VcsSystem::Cvs},
      {{}, "w", VcsSystem::Git},
  };
  PreferGit off(false);
  for (const Case& c : cases) {
    ScratchDir dir;
    make_markers(dir.path(), c.markers);
    // Some asked folders hold no marker, such as w/deep/er, so they are not there yet.
    fs::create_directories(dir / c.asked);
    EXPECT_EQ(detect_vcs_system(dir / c.asked), c.want) << c.asked << " with " << c.markers.size() << " markers";
  }
}

TEST(DetectVcs, PreferGitTurnsAJujutsuFolderWithGitToGit) {
  ScratchDir dir;
  make_markers(dir.path(), {"w/.jj/", "w/.git/", "j/.jj/"});
  {
    PreferGit on(true);
    EXPECT_EQ(detect_vcs_system(dir / "w"), VcsSystem::Git);
    // With the setting on, a .git beside .jj hides the Jujutsu root; j has no .git and keeps its
    // root.
    EXPECT_FALSE(find_jj_root(dir / "w"));
    EXPECT_EQ(find_jj_root(dir / "j"), dir / "j");
  }
  PreferGit off(false);
  EXPECT_EQ(find_jj_root(dir / "w"), dir / "w");
}

TEST(DetectVcs, AFolderOutsideEveryRepositoryGetsGitWithoutAStatus) {
  ScratchDir dir;
  EXPECT_EQ(detect_vcs(dir.path()).name(), "git");
  EXPECT_FALSE(detect_vcs(dir.path()).status(dir.path()));
}

TEST(DetectVcs, EveryBackendRefusesChanges) {
  Status refused = detect_vcs("/").refused_change();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().key, "vcs.jj_read_only");
}

TEST(GitPlace, OnlyWholeRepositoryWordsCount) {
  // The word has to be a complete path component: "/r/@historyx" and "/r/x@history" fail, while
  // more components may follow it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/r/@history", true},          {"/r/@history/0123abcd/src", true}, {"/r/@branches", true},
      {"/r/@worktrees", true},        {"/r/@historyx", false},            {"/r/@upstream", false},
      {"/r/@all", false},             {"/tank/@snapshots", false},        {"/usr/bin/ls/@package", false},
      {"@history", true},             {"/r/x@history", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(is_in_git_place(path), want) << path;
}

}  // namespace
}  // namespace quendral::vcs
