#include "core/vcs/safe_repo_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral::vcs {
namespace {

TEST(SafeRepoPath, KeepsPathsBelowTheFolderAndAwayFromRepositories) {
  struct Case {
    std::string path;
    bool safe;      // is_safe_repo_path
    bool git_safe;  // git's own rule
  };
  const std::vector<Case> cases = {
      {"", true, true},
      {"src/main.c", true, true},
      {".github/workflows/x.yml", true, true},
      {".gitignore", true, true},
      {"a/.../b", true, true},
      {"a name/with space", true, true},
      {"/etc/passwd", false, false},
      {"./a", false, false},
      {".", false, false},
      {"a/../b", false, false},
      {"..", false, false},
      {"a/./b", false, false},
      {"a\\b", false, true},
      {".git/config", false, false},
      {"sub/.GIT/hooks", false, false},
      {"x/.git. ./y", false, false},
      {".Git ", false, false},
      {".hg/hgrc", false, true},
      {".jj/repo", false, true},
      {"GIT~1/x", false, false},
      {"git~1.", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_safe_repo_path(c.path), c.safe) << c.path;
    EXPECT_EQ(is_safe_git_copy_path(c.path), c.git_safe) << c.path;
  }
}

}  // namespace
}  // namespace quendral::vcs
