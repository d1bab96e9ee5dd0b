#include "core/history/commit_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "core/history/history_paths.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;

HistoryLocation parsed(const fs::path& path) {
  std::optional<HistoryLocation> location = parse_history_location(path);
  EXPECT_TRUE(location) << path;
  return location.value_or(HistoryLocation{});
}

TEST(CommitLists, AHistoryIsReadOncePerRepositoryState) {
  GitRepo repo;
  repo.write("a", "1");
  repo.commit("first");
  const HistoryLocation branch = parsed(repo / "@history");
  Result<SharedCommits> once = history_commits(branch);
  ASSERT_TRUE(once);
  ASSERT_EQ((*once)->size(), 1u);
  Result<SharedCommits> again = history_commits(branch);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), once->get()) << "the cached list itself";

  const HistoryLocation all = parsed(repo / "@history/@all");
  Result<SharedCommits> everything = history_commits(all);
  ASSERT_TRUE(everything);
  EXPECT_NE(everything->get(), once->get()) << "another scope, another entry";

  repo.write("a", "2");
  repo.commit("second");
  Result<SharedCommits> newer = history_commits(branch);
  ASSERT_TRUE(newer);
  EXPECT_EQ((*newer)->size(), 2u);
  Result<SharedCommits> all_newer = history_commits(all);
  ASSERT_TRUE(all_newer);
  EXPECT_EQ((*all_newer)->size(), 2u) << "HEAD moved, so the version of @all changed too";
}

TEST(CommitLists, TheVersionFollowsEveryBranch) {
  GitRepo repo;
  repo.commit("first");
  const HistoryLocation all = parsed(repo / "@history/@all");
  const std::optional<std::string> before = history_version(all);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->find_first_not_of("0123456789abcdef"), std::string::npos);
  repo.git({"branch", "other"});
  EXPECT_NE(history_version(all), before) << "a new branch";
  EXPECT_EQ(history_version(parsed(repo / "@history")), repo.line({"rev-parse", "HEAD"}));
  EXPECT_FALSE(history_version(parsed(repo / "@history/@upstream"))) << "no upstream";
}

TEST(CommitLists, WithoutAnUpstreamNothingIsCachedAndTheListingFails) {
  GitRepo repo;
  repo.commit("first");
  const std::size_t cached = cached_history_lists();
  Result<SharedCommits> upstream = history_commits(parsed(repo / "@history/@upstream"));
  ASSERT_FALSE(upstream);
  EXPECT_EQ(upstream.error().msg().key, "history.no_upstream");
  EXPECT_EQ(cached_history_lists(), cached);
}

TEST(CommitLists, TheCacheForgetsEverythingWhenFull) {
  GitRepo repo;
  repo.commit("first");
  // One list per file history of a new name: each is its own scope key.
  for (std::size_t i = 0; cached_history_lists() < kCachedLists; ++i) {
    repo.write("f" + std::to_string(i), "x");
    ASSERT_TRUE(history_commits(parsed(repo / ("f" + std::to_string(i)) / "@history")));
  }
  repo.write("last", "x");
  ASSERT_TRUE(history_commits(parsed(repo / "last/@history")));
  EXPECT_EQ(cached_history_lists(), 1u);
}

}  // namespace
}  // namespace quendral::history
