#include "core/vcs/plain_repository.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/vcs/git_status.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

TEST(PlainRepository, FoundWhereGitFindsIt) {
  GitRepo repo;
  repo.write("a/b/c.txt", "x");
  repo.commit("first");
  for (const char* inside : {"", "a", "a/b"}) {
    const fs::path folder = repo.root() / inside;
    std::optional<PlainRepository> plain = find_plain_repository(folder);
    ASSERT_TRUE(plain) << inside;
    const std::string places = testing::git_in(folder, {"rev-parse", "--show-toplevel", "--absolute-git-dir",
                                                        "--git-common-dir"});
    EXPECT_EQ(plain->top.string() + "\n" + plain->git_dir.string() + "\n" + plain->common_dir.string() + "\n", places)
        << inside;
  }
}

TEST(PlainRepository, LeftToGitWhenAnythingIsUnusual) {
  struct Case {
    const char* what;
    std::vector<std::string> config;  // set in the repository
    const char* folder;               // asked about, below the work tree
  };
  const Case cases[] = {
      {"a filter of its own", {"filter.crypt.clean", "touch CLEANED"}, ""},
      {"an include", {"include.path", "elsewhere"}, ""},
      {"a work tree elsewhere", {"core.worktree", "/tmp"}, ""},
      {"a bare repository", {"core.bare", "true"}, ""},
      {"inside the git folder", {}, ".git/refs"},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    repo.commit("first");
    if (!c.config.empty()) repo.git({"config", c.config[0], c.config[1]});
    EXPECT_FALSE(find_plain_repository(repo.root() / c.folder)) << c.what;
  }

  GitRepo linked;
  linked.commit("first");
  linked.git({"worktree", "add", "-q", "-b", "side", (linked.dir() / "wt").string()});
  EXPECT_FALSE(find_plain_repository(linked.dir() / "wt")) << "a linked work tree";
  EXPECT_TRUE(find_plain_repository(linked.root()));

  testing::ScopedEnv env;
  env.set("GIT_DIR", (linked.root() / ".git").string());
  EXPECT_FALSE(find_plain_repository(linked.root())) << "git's location variables set";
}

TEST(PlainRepository, ConfigurationText) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n\tlogallrefupdates = true\n", true},
      {"[core]\n\tBare=FALSE\r\n", true},
      {"", true},
      {"[core]\n\tbare = true\n", false},
      {"[core]\n\tbare\n", false},
      {"[Filter \"x\"]\n\tclean = cat\n", false},
      {"[filter.x]\n\tclean = cat\n", false},
      {"[includeIf \"gitdir:/x/\"]\n\tpath = y\n", false},
      {"[extensions]\n\tworktreeConfig = true\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_repository_config(c.text), c.plain) << c.text;
}

// The security the status depends on: a filter the repository defines never
// runs, found by looking or by git.
TEST(PlainRepository, TheStatusNeverRunsARepositorysFilter) {
  GitRepo repo;
  repo.write(".gitattributes", "*.txt filter=crypt\n");
  repo.write("a.txt", "aaaa\n");
  repo.commit("first");
  repo.git({"config", "filter.crypt.clean", "touch CLEANED; cat"});
  repo.write("a.txt", "bbbb\n");  // the same size: git must read it again
  std::optional<WorkTreeStatus> s = git_status(repo.root());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->paths.at((repo / "a.txt").string()).state, PathStateKind::Modified);
  EXPECT_FALSE(fs::exists(repo / "CLEANED"));
}

}  // namespace
}  // namespace quendral::vcs
