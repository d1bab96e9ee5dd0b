/*
 * Checks how git commands are put together to switch off hooks, the fsmonitor and a repository's
 * own filters, and how their output is taken. git_command gives the fixed options and environment,
 * and takes config pairs of the kind filter_overrides makes from the repository's config.
 * git_command_in_repo adds the folders from git_dir_of when Jujutsu keeps the git store, and
 * run_git_stdout runs a command with the arguments given.
 */
#include "core/vcs/git_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScopedEnv;
using testing::ScratchDir;

// An unset variable gives nothing and one set to empty gives "". The two have to differ, as
// GIT_CONFIG_VALUE_0 below is expected to be set and empty.
std::optional<std::string> env_of(const ProcessCommand& command, const std::string& name) {
  auto it = command.env.find(name);
  if (it == command.env.end()) return std::nullopt;
  return it->second;
}

TEST(GitCommand, SwitchesOffWhatARepositoryCouldRun) {
  const ProcessCommand plain = git_command("/some/repo");
  const std::vector<std::string> args = {"-c", "core.fsmonitor=false", "-c", "log.showSignature=false",
                                         "-c", "protocol.allow=never", "-c", "core.hooksPath=/dev/null",
                                         "-C", "/some/repo"};
  EXPECT_EQ(plain.args, args);
  EXPECT_EQ(env_of(plain, "GIT_OPTIONAL_LOCKS"), "0");
  EXPECT_EQ(env_of(plain, "GIT_NO_LAZY_FETCH"), "1");
  // The count is set even without overrides; at 0 git takes no config pairs from the environment,
  // whatever numbered keys it inherits.
  EXPECT_EQ(env_of(plain, "GIT_CONFIG_COUNT"), "0");
  EXPECT_EQ(plain.stdin_mode, StdioMode::Null);

  const ProcessCommand two = git_command("/r", {{"filter.a.clean", ""}, {"filter.a.required", "false"}});
  EXPECT_EQ(env_of(two, "GIT_CONFIG_COUNT"), "2");
  EXPECT_EQ(env_of(two, "GIT_CONFIG_KEY_0"), "filter.a.clean");
  EXPECT_EQ(env_of(two, "GIT_CONFIG_VALUE_0"), "");
  EXPECT_EQ(env_of(two, "GIT_CONFIG_KEY_1"), "filter.a.required");
  EXPECT_EQ(env_of(two, "GIT_CONFIG_VALUE_1"), "false");
}

TEST(GitCommand, OutsideEveryRepositoryOnlyPathsAreLiteral) {
  ScratchDir dir;
  const ProcessCommand command = git_command_in_repo(dir.path());
  EXPECT_EQ(env_of(command, "GIT_LITERAL_PATHSPECS"), "1");
  EXPECT_FALSE(env_of(command, "GIT_DIR"));
  EXPECT_FALSE(env_of(command, "GIT_WORK_TREE"));
  EXPECT_EQ(env_of(command, "GIT_CONFIG_COUNT"), "0");
}

TEST(FilterOverrides, OnlyTheRepositorysOwnFiltersAreSwitchedOff) {
  GitRepo repo;
  ScratchDir home;
  testing::write_file(home / "gitconfig", "[filter \"lfs\"]\n\tprocess = git-lfs filter-process\n");
  ScopedEnv env;
  // GitRepo's constructor points this variable at /dev/null, so the global config has to be set
  // after the repository is made.
  env.set("GIT_CONFIG_GLOBAL", (home / "gitconfig").string());
  repo.git({"config", "filter.crypt.clean", "touch CLEANED"});
  repo.git({"config", "filter.crypt.smudge", "touch SMUDGED"});
  repo.git({"config", "--add", "filter.crypt.clean", "touch AGAIN"});
  repo.git({"config", "filter.a.b.required", "true"});  // a name holding a dot

  // One setting is enough to get all four overrides for a filter: a.b has just "required" set. The
  // second clean value for crypt adds no second group, and the names come sorted.
  const std::vector<ConfigOverride> want = {
      {"filter.a.b.clean", ""},   {"filter.a.b.smudge", ""},   {"filter.a.b.process", ""},
      {"filter.a.b.required", "false"}, {"filter.crypt.clean", ""}, {"filter.crypt.smudge", ""},
      {"filter.crypt.process", ""},     {"filter.crypt.required", "false"},
  };
  EXPECT_EQ(filter_overrides(repo.root()), want);
  EXPECT_TRUE(filter_overrides(home.path()).empty()) << "no repository: only the global filter, which is trusted";
}

TEST(FilterOverrides, ReadsGitsLinesLeniently) {
  const std::string output =
      "local\tfilter.x.clean\n"
      "worktree\tfilter.w.smudge\n"
      "global\tfilter.g.clean\n"
      "system\tfilter.s.clean\n"
      "command\tfilter.c.clean\n"
      "local\tfilter.nodot\n"
      "no tab here\n"
      "local\tcore.filter.x\n"
      "local\tfilter.x.smudge\n";
  // Names come from the local and worktree scopes, sorted and without repeats: x has two good
  // lines but appears once, after w.
  EXPECT_EQ(untrusted_filter_names(output), (std::vector<std::string>{"w", "x"}));
}

TEST(GitDirOf, FindsTheGitStoreOfAJujutsuRepository) {
  ScratchDir dir;
  const fs::path root = dir / "j";
  fs::create_directories(root / ".jj" / "repo" / "store");
  testing::write_file(root / ".jj" / "repo" / "store" / "git_target", "git\n");
  fs::create_directories(root / "sub");
  auto dirs = git_dir_of(root / "sub");
  ASSERT_TRUE(dirs);
  // The "git" in git_target is taken relative to the store folder, without its newline. That
  // folder need not exist, as the test never makes it.
  EXPECT_EQ(dirs->first, root / ".jj" / "repo" / "store" / "git");
  EXPECT_EQ(dirs->second, root);

  // A second workspace names the repository in a file.
  const fs::path second = dir / "second";
  fs::create_directories(second / ".jj");
  // Blanks around the path are cut. The store comes from the first workspace, while the work tree
  // stays the second's.
  testing::write_file(second / ".jj" / "repo", "  " + (root / ".jj" / "repo").string() + "\n");
  dirs = git_dir_of(second);
  ASSERT_TRUE(dirs);
  EXPECT_EQ(dirs->first, root / ".jj" / "repo" / "store" / "git");
  EXPECT_EQ(dirs->second, second);

  const ProcessCommand command = git_command_in_repo(second);
  EXPECT_EQ(env_of(command, "GIT_DIR"), dirs->first.string());
  EXPECT_EQ(env_of(command, "GIT_WORK_TREE"), second.string());

  // With .git beside .jj, git finds its repository itself.
  fs::create_directories(root / ".git");
  EXPECT_FALSE(git_dir_of(root));
}

TEST(RunGitStdout, GivesOutputOnlyOfASuccess) {
  GitRepo repo;
  EXPECT_EQ(run_git_stdout(git_command(repo.root()), {"rev-parse", "--is-inside-work-tree"}), "true\n");
  // The repository has no commit, so HEAD can't be resolved and git fails; the result is then no
  // value, not an empty string.
  EXPECT_FALSE(run_git_stdout(git_command(repo.root()), {"rev-parse", "--verify", "HEAD"}));
}

}  // namespace
}  // namespace quendral::vcs
