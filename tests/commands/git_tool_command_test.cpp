/*
 * Runs the git tool action on a panel inside a scratch repository and reads back the terminal
 * request and status line it leaves in the app's input state. The tool is looked up in a scratch
 * folder that stands in for PATH, so each test decides what is installed by writing stub files
 * there.
 */
#include "app/commands/git_tool_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/commands/dispatch.h"
#include "commands_fixture.h"
#include "core/notices/notices.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// Alt+G picks a tool and hands the terminal over to it; nothing is run here.
class GitToolTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    fs::create_directories(root / "left/r/.git");
    fs::create_directories(root / "left/r/src");
    app.panels()[0].path = root / "left/r/src";
    app.panels().active = 0;
    // PATH holds the scratch folder alone, so a tool installed on the machine running the tests
    // cannot change the choice.
    env.set("PATH", bin.path().string()).set("SHELL", "/bin/zsh").unset("DISPLAY").unset("WAYLAND_DISPLAY");
    // The outcome is read without naming an App, so it is cleared before and after each test to
    // keep one from seeing another's.
    reset_notice_facts();
  }
  void TearDown() override { reset_notice_facts(); }
  void install(const std::string& name) {
    testing::write_file(bin / name, "#!/bin/sh\n");
    ::chmod((bin / name).c_str(), 0755);
  }
  // Null when the request holds another alternative, so tests assert it before reading through it.
  const ShellRequest* request() { return std::get_if<ShellRequest>(&app.input().terminal_request); }
  testing::ScratchDir bin;
  testing::ScopedEnv env;
};

TEST_F(GitToolTest, TheFirstTerminalToolOrElseAShellOpensAtTheRoot) {
  install("gitk");  // a desktop tool, of no use without a display
  run_action(app, Action::GitTool);
  ASSERT_TRUE(request());
  EXPECT_EQ(request()->command, "/bin/zsh");
  EXPECT_EQ(request()->folder, root / "left/r");
  EXPECT_EQ(app.input().status_line, "No git tool found: a shell opened in the repository");
  EXPECT_EQ(git_tool_outcome(), GitToolOutcome::OpenedShell);

  install("tig");
  // Dropping the first request makes sure the next assertion sees one made by the second run.
  app.input().terminal_request = {};
  run_action(app, Action::GitTool);
  ASSERT_TRUE(request());
  EXPECT_EQ(request()->command, "tig");
  EXPECT_EQ(app.input().status_line, "Opened tig in the repository");
}

TEST_F(GitToolTest, TheSettingNamesAToolOrACommandLine) {
  // The name matches whatever its case, and a named tool that is missing gives a message, not a
  // shell.
  app.looks().config.git.tool = "LazyGit";
  run_action(app, Action::GitTool);
  EXPECT_FALSE(request());
  EXPECT_EQ(app.input().status_line,
            "lazygit was not found: install it, or choose another git tool in Settings → Behaviour");

  // Here %d becomes the repository's root, left/r, and the status line names the program without
  // its folder and .sh.
  app.looks().config.git.tool = "/opt/tools/my-git.sh --repo %d";
  run_action(app, Action::GitTool);
  ASSERT_TRUE(request());
  EXPECT_EQ(request()->command, "/opt/tools/my-git.sh --repo " + (root / "left/r").string());
  EXPECT_EQ(app.input().status_line, "Opened my-git in the repository");

  fs::create_directories(root / "right/wc/.svn");
  testing::write_file(root / "right/wc/.svn/wc.db", "");
  app.panels()[0].path = root / "right/wc";
  // In a Subversion working copy the missing tig is not complained of as lazygit was: a shell
  // opens instead.
  app.looks().config.git.tool = "tig";
  run_action(app, Action::GitTool);
  EXPECT_EQ(app.input().status_line, "No git tool found: a shell opened in the repository");

  // The working copy lies below this folder, and only the folder itself or one above it would
  // count.
  app.panels()[0].path = root / "right";
  run_action(app, Action::GitTool);
  EXPECT_EQ(app.input().status_line, "Not in a git repository: there is nothing to open in a git tool");
}

}  // namespace
}  // namespace quendral::testing_commands
