/*
 * Checks how the user's editor is chosen and started: the command line built for it, the order in
 * which the settings are asked, and what happens when no editor is set or the one named is
 * missing. Nothing is really launched: a test reads the request left in the app's input state, the
 * editor screen opened instead, or the status line.
 */
#include "app/commands/external_editor.h"

#include "app/commands/config_problems.h"

#include <gtest/gtest.h>

#include "app/dialogs/message.h"
#include "app/editor/editor_screen.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/commands/dialog_keys.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "core/text/quoting.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

TEST(ExternalEditorTest, TheLineGoesToEditorsThatTakeIt) {
  struct Case {
    const char* editor;
    const char* expected;
  };
  // The program's name decides, without its folder, its case, its extension or the arguments after
  // it: /usr/local/bin/Emacs and nvim.appimage both get +42. The whole name has to match, so vimx
  // gets no line.
  const Case cases[] = {
      {"vim", "vim +42 '/tmp/my file.toml'"},
      {"/usr/local/bin/Emacs -nw", "/usr/local/bin/Emacs -nw +42 '/tmp/my file.toml'"},
      {"nvim.appimage", "nvim.appimage +42 '/tmp/my file.toml'"},
      {"code --wait", "code --wait '/tmp/my file.toml'"},
      {"vimx", "vimx '/tmp/my file.toml'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(external_editor_command(c.editor, "/tmp/my file.toml", 42), c.expected) << c.editor;
}

// PATH is cut down to one folder holding only a fake nvim, so editors installed on the machine
// cannot change a result. VISUAL and EDITOR are cleared for the same reason.
class LaunchEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(file, "a = 1\nb = 2\nc = 3\n");
    fs::create_directories(dir / "bin");
    testing::write_file(dir / "bin" / "nvim", "#!/bin/sh\n");
    fs::permissions(dir / "bin" / "nvim", fs::perms::owner_all, fs::perm_options::add);
    env.set("PATH", (dir / "bin").string()).unset("VISUAL").unset("EDITOR");
  }
  // dir has to stay above file, which is built from it.
  testing::ScratchDir dir;
  fs::path file = dir / "config.toml";
  testing::ScopedEnv env;
  App app;
};

TEST_F(LaunchEditorTest, VisualComesBeforeEditorAndRunsInTheFilesFolder) {
  // nano is not on the test's PATH, so nvim can only come from VISUAL.
  env.set("VISUAL", "nvim").set("EDITOR", "nano");
  launch_external_editor(app, file, 2);
  const auto* request = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, "nvim +2 " + shell_quote(file.string()));
  EXPECT_EQ(request->folder, dir.path());
  EXPECT_FALSE(request->user_shell);
  EXPECT_FALSE(request->wait_for_enter);
}

TEST_F(LaunchEditorTest, WithoutAnEditorTheBuiltInOneOpensAtTheLine) {
  env.set("VISUAL", "");
  app.looks().config.editor = "";  // present but empty counts as unset
  launch_external_editor(app, file, 2);
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  ASSERT_TRUE(app.screens().modal);
  const auto* screen = app.screens().modal->as<modal::EditorScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->editor.buffer.cursor(), (TextPosition{1, 0}));
}

TEST_F(LaunchEditorTest, AMissingEditorIsNamed) {
  app.looks().config.editor = "kak";
  launch_external_editor(app, file, 2);
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  EXPECT_EQ(app.input().status_line,
            "kak was not found: install it, or name your editor in Settings → Behaviour → Editor");
}

TEST_F(LaunchEditorTest, EnterInTheConfigProblemsOpensTheFileAtTheLine) {
  // The dialog is given no path; it opens the config file found through this variable, so the
  // test's own folder must stand there.
  env.set("XDG_CONFIG_HOME", dir.path().string()).set("EDITOR", "nvim");
  fs::create_directories(dir / "quendral");
  app.screens().modal.emplace(config_problems_dialog("line 7: nonsense", 7));
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  EXPECT_FALSE(app.screens().modal);
  // A status line here would mean that the launch was refused.
  EXPECT_FALSE(app.input().status_line) << *app.input().status_line;
  const auto* request = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, "nvim +7 " + shell_quote((dir / "quendral" / "config.toml").string()));
}

}  // namespace
}  // namespace quendral
