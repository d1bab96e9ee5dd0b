#include "core/platform/git_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tool_labels(const std::vector<GitTool>& tools) {
  std::vector<std::string> out;
  for (const GitTool& t : tools) out.push_back(t.label);
  return out;
}

TEST(GitTools, TablesPerPlatform) {
  EXPECT_EQ(tool_labels(known_git_tools("android")), (std::vector<std::string>{"lazygit", "gitui", "tig"}));
  EXPECT_EQ(tool_labels(known_git_tools("freebsd")),
            (std::vector<std::string>{"lazygit", "gitui", "tig", "GitHub Desktop", "GitKraken", "Sublime Merge", "gitg",
                                      "git-cola", "git gui", "gitk"}));
  const std::vector<GitTool> windows = known_git_tools("windows");
  EXPECT_EQ(windows[6].label, "Fork");
  EXPECT_EQ(windows[8].programs, (std::vector<std::string>{"git-gui"}));
}

TEST(GitTools, ProgramsResolveFromPathOrEnvironment) {
  testing::ScratchDir bin;
  testing::ScopedEnv env;
  testing::write_file(bin / "tig", "#!/bin/sh\n");
  ::chmod((bin / "tig").c_str(), 0755);
  fs::create_directories(bin / "Desk App");
  testing::write_file(bin / "Desk App" / "desk", "x");
  env.set("PATH", bin.path().string()).set("QTOOLS", bin.path().string()).unset("QTOOLS_UNSET");

  EXPECT_EQ(resolve_tool_program("tig"), "tig");
  EXPECT_EQ(resolve_tool_program("lazygit"), std::nullopt);
  EXPECT_EQ(resolve_tool_program("%QTOOLS%/Desk App/desk"), (bin / "Desk App" / "desk").string());
  EXPECT_EQ(resolve_tool_program("%QTOOLS_UNSET%/desk"), std::nullopt);
  EXPECT_EQ(resolve_tool_program("%QTOOLS%/nothing"), std::nullopt);

  const GitTool desk{"Desk", {"desk-missing", "%QTOOLS%/Desk App/desk"}, {"--cli-open={dir}", "{dir}"}, true};
  std::optional<GitToolCommand> command = git_tool_command(desk, "/home/u/my repo");
  ASSERT_TRUE(command);
  EXPECT_EQ(*command, (GitToolCommand{(bin / "Desk App" / "desk").string(),
                                      {"--cli-open=/home/u/my repo", "/home/u/my repo"}, "Desk", true}));
  const std::vector<GitTool> tools = known_git_tools("freebsd");
  EXPECT_EQ(git_tool_command(tools[2], "/r"), (GitToolCommand{"tig", {}, "tig", false}));
  EXPECT_FALSE(git_tool_command(tools[3], "/r"));  // GitHub Desktop
}

}  // namespace
}  // namespace quendral
