// Alt+C in a panel, as the user reaches it: git reads the configuration on
// a job, the view opens in the Modal slot and is drawn as the frame draws it.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "app/commands/key_entry.h"
#include "app/git_config/git_config_screen.h"
#include "app/program/program_hooks.h"
#include "app/shell/input_line.h"
#include "app/ui/modal_draw.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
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
  // The screen as the view leaves it, drawn over a screen filled with "~"
  // (standing for the panels and bars drawn before it).
  term::Buffer draw(std::uint16_t width, std::uint16_t height) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    for (std::uint16_t y = 0; y < height; ++y) buffer.set_string(0, y, std::string(width, '~'), {});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    return buffer;
  }
  std::vector<std::string> rows(std::uint16_t width = 80, std::uint16_t height = 24) {
    std::vector<std::string> out;
    std::istringstream in(buffer_text(draw(width, height)));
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
  const std::string email = row_with(shown, "g@example");
  EXPECT_NE(email.find("global  …"), std::string::npos) << email;
  EXPECT_NE(email.find("/home/.gitconfig ║~"), std::string::npos) << email;
  // A key line too wide for the row says so.
  const std::string keys = row_with(shown, "Enter show or hide");
  EXPECT_NE(keys.find("… ║"), std::string::npos) << all;

  // With the only secret shown, the hint on secrets goes.
  ASSERT_NE(row_with(shown, "password").find(" •••• "), std::string::npos) << all;
  press(KeyChord{ChordKey::named(ChordKey::Kind::End)});  // user.password, the last entry
  press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  shown = rows();
  EXPECT_NE(row_with(shown, "password").find(" hunter2 "), std::string::npos) << joined(shown);
  EXPECT_EQ(joined(shown).find("•••• hides a password"), std::string::npos) << joined(shown);
}

TEST_F(GitConfigScreenTest, AltCOutsideARepositorySaysOnlyTheSystemAndGlobalConfigCount) {
  open_in(root / "left");
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::GitConfigView>());
  const std::string all = joined(rows());
  EXPECT_NE(all.find("Not in a repository: the system and global config only."), std::string::npos) << all;
  EXPECT_NE(all.find("g@example.com"), std::string::npos) << all;
  EXPECT_EQ(all.find("•••• hides"), std::string::npos) << all;
}

// A global config that includes another file, a value set both there and in
// the repository, a remote URL with credentials: at two sizes, the view
// covers the screen but its outermost columns, keys stand in one column,
// each value says its scope, whether it is included or set earlier, and the
// path of its file, and a rule stands above the note.
TEST_F(GitConfigScreenTest, AltCLaysOutKeysScopesAndFilesAcrossTheScreen) {
  touch(home / ".gitconfig",
        "[user]\n\temail = g@example.com\n[core]\n\teditor = nano\n[include]\n\tpath = extra.inc\n");
  touch(home / "extra.inc", "[user]\n\tname = Ada\n");
  const fs::path repo = root / "left" / "r";
  fs::create_directories(repo);
  testing::git_in(repo, {"init", "-q", "-b", "main"});
  testing::git_in(repo, {"config", "core.editor", "vim"});
  testing::git_in(repo, {"config", "remote.origin.url", "https://u:tok@h/r"});
  open_in(repo);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::GitConfigView>());
  // The key column is as wide as the widest key name of the whole list.
  std::size_t key_width = 0;
  for (const history::GitConfigEntry& e : app.screens().modal->as<modal::GitConfigView>()->state.entries)
    key_width = std::max(key_width, text_width(e.name));
  key_width = std::min<std::size_t>(key_width, 24);

  struct Size {
    std::uint16_t width, height;
  };
  for (const Size size : {Size{160, 50}, Size{80, 24}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::vector<std::string> shown = rows(size.width, size.height);
    const std::string all = joined(shown);
    ASSERT_EQ(shown.size(), size.height) << all;
    // The frame: from the second column to the last but one, top to bottom.
    EXPECT_EQ(shown.front().rfind("~╔", 0), 0u) << all;
    EXPECT_EQ(shown.front().substr(shown.front().size() - std::string("╗~").size()), "╗~") << all;
    EXPECT_EQ(shown.back().rfind("~╚", 0), 0u) << all;
    EXPECT_EQ(shown.back().substr(shown.back().size() - std::string("╝~").size()), "╝~") << all;

    // The rule, then the note and the key line, at the foot of the frame.
    std::string rule;
    for (std::size_t i = 0; i < size.width - 6u; ++i) rule += "─";
    EXPECT_EQ(shown[size.height - 4], "~║ " + rule + " ║~") << all;
    EXPECT_NE(shown[size.height - 3].find("Quendral only reads the config"), std::string::npos) << all;
    EXPECT_NE(shown[size.height - 2].find("Enter show or hide"), std::string::npos) << all;

    // Every key name padded to the one column, its value after it.
    // (At 80 columns a long value is cut where the place column begins.)
    auto value_after_key = [&](const std::string& key, const std::string& value) {
      const std::string row = row_with(shown, "  " + key + std::string(key_width - key.size(), ' ') + " " + value);
      EXPECT_FALSE(row.empty()) << key << " " << value << " in its column:\n" << all;
      return row;
    };
    const std::string vim = value_after_key("editor", "vim ");
    const std::string nano = value_after_key("editor", "nano ");
    const std::string name = value_after_key("name", "Ada ");
    const std::string url = value_after_key("url", "https://•");
    value_after_key("email", "g@example");
    if (size.width == 160) {
      EXPECT_NE(url.find(" https://••••@h/r "), std::string::npos) << url;
    }
    EXPECT_EQ(all.find("tok@"), std::string::npos) << all;

    // The scope, then what else is true of the value, then its file's path.
    EXPECT_NE(vim.find(" local  "), std::string::npos) << vim;
    EXPECT_NE(vim.find("/left/r/.git/config ║~"), std::string::npos) << vim;
    EXPECT_NE(url.find(" local  "), std::string::npos) << url;
    EXPECT_NE(nano.find(" global · set earlier  "), std::string::npos) << nano;
    EXPECT_NE(nano.find("/.gitconfig ║~"), std::string::npos) << nano;
    EXPECT_NE(name.find(" global · included  "), std::string::npos) << name;
    EXPECT_NE(name.find("/extra.inc ║~"), std::string::npos) << name;
    EXPECT_EQ(all.find("file:"), std::string::npos) << all;
    EXPECT_EQ(all.find("(included)"), std::string::npos) << all;
  }

  // The value set earlier is dimmed; the one that counts is not.
  const term::Buffer buffer = draw(160, 50);
  const std::vector<std::string> shown = rows(160, 50);
  const Theme& theme = app.looks().theme;
  ASSERT_TRUE(parse_hex_color(theme.hidden.fg) && parse_hex_color(theme.dialog.fg));
  ASSERT_NE(parse_hex_color(theme.hidden.fg), parse_hex_color(theme.dialog.fg));
  auto fg_of_row = [&](const std::string& text) -> std::optional<term::Color> {
    for (std::uint16_t y = 0; y < shown.size(); ++y)
      if (shown[y].find(text) != std::string::npos) return buffer.at(5, y).fg;
    return std::nullopt;
  };
  const std::string pad(key_width - 6, ' ');
  EXPECT_EQ(fg_of_row("editor" + pad + " nano "), parse_hex_color(theme.hidden.fg));
  EXPECT_EQ(fg_of_row("editor" + pad + " vim "), parse_hex_color(theme.dialog.fg));
}

}  // namespace
}  // namespace quendral
