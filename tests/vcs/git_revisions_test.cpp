/*
 * Checks how names are resolved to commit ids and how ancestry between two commits is told. The
 * ids that the fixture returns for real commits are the expected values; a name that can't be
 * resolved gives no id, and false when asked about ancestry.
 */
#include "core/vcs/git_revisions.h"

#include <gtest/gtest.h>

#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

using testing::GitRepo;

TEST(GitRevisions, ResolvesNamesToCommits) {
  GitRepo repo;
  EXPECT_FALSE(git_resolve_rev(repo.root(), "HEAD")) << "no commit yet";
  const std::string first = repo.commit("first");
  repo.git({"tag", "-a", "-m", "tagged", "v1"});
  const std::string second = repo.commit("second");
  EXPECT_EQ(git_resolve_rev(repo.root(), "HEAD"), second);
  EXPECT_EQ(git_resolve_rev(repo.root(), "v1"), first) << "an annotated tag gives its commit";
  EXPECT_FALSE(git_resolve_rev(repo.root(), "nothing-here"));
  // "--all" is an option to git rev-parse, so it must not act as one; it is refused like an
  // unknown name.
  EXPECT_FALSE(git_resolve_rev(repo.root(), "--all"));
}

TEST(GitRevisions, TellsAncestry) {
  GitRepo repo;
  const std::string first = repo.commit("first");
  const std::string second = repo.commit("second");
  // An orphan branch starts without a parent, so its commit shares no history with first.
  repo.git({"checkout", "-q", "--orphan", "other"});
  const std::string unrelated = repo.commit("unrelated");
  EXPECT_TRUE(git_is_ancestor(repo.root(), first, second));
  EXPECT_TRUE(git_is_ancestor(repo.root(), second, second));
  EXPECT_FALSE(git_is_ancestor(repo.root(), second, first));
  EXPECT_FALSE(git_is_ancestor(repo.root(), first, unrelated));
  EXPECT_FALSE(git_is_ancestor(repo.root(), "no-such", second));
  EXPECT_FALSE(git_is_ancestor(repo.root(), "-h", second));
}

}  // namespace
}  // namespace quendral::vcs
