// Alt+C in a panel, as the user reaches it: git reads the configuration on
// a job, the view opens in the Modal slot and is drawn as the frame draws it.

#include <gtest/gtest.h>

#include <sstream>

#include "app/commands/key_entry.h"
#include "app/git_config/git_config_screen.h"
#include "app/program/program_hooks.h"
#include "app/shell/input_line.h"
#include "app/ui/modal_draw.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/settings/settings_support.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::buffer_text;

class GitConfigScreenTest : public testing_commands::CommandsTest {
 protected:
  GitConfigScreenTest() : CommandsTest(program_app_services()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    app.looks().key_map = build_key_map(default_key_table()).value();
    run_jobs_inline();
    // A home of the test's own, deep enough that its config file's path
    // does not fit in half of an 80-column row.
    home = root / "a-home-folder-with-a-rather-long-name" / "home";
    touch(home / ".gitconfig", "[user]\n\temail = g@example.com\n");
    env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (home / ".config").string());
    env.set("GIT_CONFIG_NOSYSTEM", "1").unset("GIT_CONFIG_GLOBAL");
  }
  void open_in(const fs::path& folder) {
    app.panels()[0].path = folder;
    app.panels()[0].entries = {file(folder, "x")};
    app.panels()[0].cursor = 0;
    press(KeyChord{ChordKey::ch(U'c'), false, true, false});  // Alt+C
  }
  void press(KeyChord chord) {
    handle_key_event(app, chord);
    app.jobs().pump(app);
  }
  std::vector<std::string> rows() {
    term::Buffer buffer(term::Rect{0, 0, 80, 24});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    std::vector<std::string> out;
    std::istringstream in(buffer_text(buffer));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static std::string row_with(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return r;
    return {};
  }
  static std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
  }

  testing::ScopedEnv env;
  fs::path home;
};

TEST_F(GitConfigScreenTest, AltCInARepositoryShowsWhatTheViewIsWhereEachValueComesFromAndHowToSeeASecret) {
  const fs::path repo = root / "left" / "r";
  fs::create_directories(repo);
  testing::git_in(repo, {"init", "-q", "-b", "main"});
  testing::git_in(repo, {"config", "user.password", "hunter2"});
  open_in(repo);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::GitConfigView>());
  std::vector<std::string> shown = rows();
  const std::string all = joined(shown);
  EXPECT_NE(all.find("As git uses it here, by section: the value that counts first"), std::string::npos) << all;
  EXPECT_EQ(all.find("Not in a repository"), std::string::npos) << all;
  EXPECT_NE(all.find("•••• hides a password or token: Enter shows it on its line"), std::string::npos) << all;
  EXPECT_FALSE(app.input().status_line) << "the hint is the view's own: " << app.input().status_line.value_or("");

  // The global file's path is cut at its start: its end stays, by the border.
  const std::string email = row_with(shown, "email=g@example.com");
  EXPECT_NE(email.find("global · …"), std::string::npos) << email;
  EXPECT_NE(email.find("/home/.gitconfig ║"), std::string::npos) << email;
  // A key line too wide for the row says so.
  const std::string keys = row_with(shown, "Enter show or hide");
  EXPECT_NE(keys.find("… ║"), std::string::npos) << all;

  // With the only secret shown, the hint on secrets goes.
  ASSERT_NE(all.find("password=••••"), std::string::npos) << all;
  press(KeyChord{ChordKey::named(ChordKey::Kind::End)});  // user.password, the last entry
  press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  shown = rows();
  EXPECT_NE(joined(shown).find("password=hunter2"), std::string::npos) << joined(shown);
  EXPECT_EQ(joined(shown).find("•••• hides a password"), std::string::npos) << joined(shown);
}

TEST_F(GitConfigScreenTest, AltCOutsideARepositorySaysOnlyTheSystemAndGlobalConfigCount) {
  open_in(root / "left");
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::GitConfigView>());
  const std::string all = joined(rows());
  EXPECT_NE(all.find("Not in a repository: the system and global config only."), std::string::npos) << all;
  EXPECT_NE(all.find("email=g@example.com"), std::string::npos) << all;
  EXPECT_EQ(all.find("•••• hides"), std::string::npos) << all;
}

}  // namespace
}  // namespace quendral
