// The upkeep of state.json: the running version, the panels' repositories
// and the one notice it picks, read and written through the state file.

#include "core/notices/state_upkeep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/platform/state_file.h"
#include "core/platform/version.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(StateUpkeep, RecordsTheVersionAndTheNewestRepositoriesFirst) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  const Config config;
  for (int i = 0; i < 14; ++i) (void)keep_state_and_pick_notice(config, {"/r/" + std::to_string(i)});
  // Back to one already known: it moves to the front, no copy.
  (void)keep_state_and_pick_notice(config, {"/r/5"});
  const AppState state = read_app_state();
  EXPECT_EQ(state.seen_version, kProgramVersion);
  ASSERT_EQ(state.recent_repos.size(), kRecentRepos);
  EXPECT_EQ(state.recent_repos.front(), "/r/5");
  EXPECT_EQ(state.recent_repos[1], "/r/13");
  EXPECT_EQ(state.recent_repos.back(), "/r/2");  // 0 and 1 fell off the end
  EXPECT_EQ(std::count(state.recent_repos.begin(), state.recent_repos.end(), "/r/5"), 1);
}

TEST(StateUpkeep, ANoticeIsPickedOnceAndRecordedAsShown) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  AppState state;
  state.migrated = {"keys.dir_sizes → keys.folder_sizes"};
  ASSERT_TRUE(write_app_state(state));
  const Config config;
  const std::optional<Message> first = keep_state_and_pick_notice(config, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, "notice.migrated");
  for (int i = 0; i < 20; ++i) {
    const std::optional<Message> next = keep_state_and_pick_notice(config, {});
    if (!next) break;
    EXPECT_NE(next->key, "notice.migrated") << "a notice is shown once";
  }
}

}  // namespace
}  // namespace quendral
