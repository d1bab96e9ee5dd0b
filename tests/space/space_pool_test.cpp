// The space pool in a process bound to one processor, as under `taskset -c
// 2`: it still measures, and the threading library writes nothing onto the
// terminal, where its warnings would garble the screen the program draws.
#include "core/space/space_pool.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

extern char** environ;

namespace quendral {
namespace {

// Run by the test below in a process of its own, bound to one processor
// before the pool first runs.
TEST(SpacePoolOnOneProcessor, DISABLED_MeasuresBoundToOneProcessor) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  std::atomic<std::size_t> stepped{0};
  bool all = false;
  run_on_space_pool([&] {
    all = map_on_space_pool(64, [&](std::size_t) {
      ++stepped;
      return true;
    });
  });
  EXPECT_TRUE(all);
  EXPECT_EQ(stepped.load(), 64u);
}

TEST(SpacePoolOnOneProcessor, MeasuresAndWritesNothingOntoTheTerminal) {
  testing::ScratchDir dir;
  const std::filesystem::path out = dir / "stdout";
  const std::filesystem::path err = dir / "stderr";
  std::vector<std::string> args = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=SpacePoolOnOneProcessor.DISABLED_MeasuresBoundToOneProcessor"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child runs the one test whole, not the share of a shard this run
  // may be.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("GTEST_TOTAL_SHARDS=") && !std::string_view(*e).starts_with("GTEST_SHARD_INDEX="))
      env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string said = testing::read_file(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
  EXPECT_EQ(testing::read_file(err), "");
}

}  // namespace
}  // namespace quendral
