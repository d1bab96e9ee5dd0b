#include "app/commands/user_menu_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/dialogs/menu.h"
#include "app/editor/editor_screen.h"
#include "commands_fixture.h"
#include "app/ui/frame.h"
#include "core/config/config_loader.h"
#include "core/config/key_map.h"
#include "core/text/quoting.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// F2 with the program's keys, a configuration folder of the test's own and
// no editor of the user's: "Add your own command…" opens the built-in one.
class UserMenuTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CONFIG_HOME", (root / "config").string()).unset("EDITOR").unset("VISUAL");
    fs::create_directories(root / "config" / "quendral");
    testing::write_file(root / "config" / "quendral" / "config.toml", "theme = \"nc\"\n");
    app.looks().key_map = build_key_map(default_key_table()).value();
  }
  void press(KeyChord key) { handle_key_event(app, key); }
  void press(ChordKey::Kind kind, bool ctrl = false) { press(KeyChord{ChordKey::named(kind), ctrl, false, false}); }
  void type(const std::string& text) {
    for (char c : text) {
      if (c == '\n')
        press(ChordKey::Kind::Enter);
      else
        press(KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
    }
  }
  std::vector<std::string> user_menu_labels() {
    press(KeyChord{ChordKey::f(2)});
    std::vector<std::string> labels;
    if (app.screens().modal)
      if (const auto* menu = app.screens().modal->as<modal::Menu>())
        for (const auto& e : menu->entries) labels.push_back(e.label);
    app.screens().modal.reset();
    return labels;
  }
  // The screen as drawn at `width` x `height`, one text a row.
  std::vector<std::string> screen_rows(std::uint16_t width, std::uint16_t height) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < height; ++y) rows.push_back(buffer.row_text(y));
    return rows;
  }
  testing::ScopedEnv env;
};

TEST_F(UserMenuTest, AnEntryWrittenFromTheMenuShowsAtOnce) {
  app.panels()[0].entries = {up(root / "left")};
  const std::vector<std::string> before = user_menu_labels();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::find(before.begin(), before.end(), "Count the lines"), before.end());

  press(KeyChord{ChordKey::f(2)});
  ASSERT_TRUE(app.screens().modal);
  press(KeyChord{ChordKey::ch(U'+')});
  ASSERT_TRUE(app.screens().modal);
  ASSERT_TRUE(app.screens().modal->as<modal::EditorScreen>()) << "the built-in editor on config.toml";
  press(ChordKey::Kind::End, true);
  type("\n[[user_menu]]\nkey = \"l\"\nlabel = \"Count the lines\"\ncommand = \"wc -l -- %f\"\nwait = true\n");
  press(KeyChord{ChordKey::ch(U's'), true, false, false});
  press(ChordKey::Kind::Esc);
  EXPECT_FALSE(app.screens().modal);

  const std::vector<std::string> labels = user_menu_labels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Count the lines"), labels.end())
      << ::testing::PrintToString(labels);
}

// On ".." there is no item: "%f", and "%s" without marks, give nothing at
// all, while the command still runs in the panel's folder; on a file they
// give its name.
TEST_F(UserMenuTest, OnTheParentRowTheEscapesOfTheItemGiveNothing) {
  app.looks().config.user_menu =
      std::vector<UserCommand>{{"l", "List it", "ls -ld -- %f %s; pwd", true, std::nullopt}};
  Panel& panel = app.panels()[0];
  panel.entries = {up(panel.path), file(panel.path, "a.txt")};
  struct Case {
    std::size_t cursor;
    std::string command;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
  } cases[] = {
      {0, "ls -ld --  ; pwd", {}, {}},
      // The name reaches the shell through a variable it expands, never parses.
      {1, "ls -ld -- \"${QUENDRAL_ITEM}\" \"$@\"; pwd", {"a.txt"}, {{"QUENDRAL_ITEM", "a.txt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    panel.cursor = c.cursor;
    app.input().terminal_request = std::monostate{};
    press(KeyChord{ChordKey::f(2)});
    press(KeyChord{ChordKey::ch(U'l')});
    const auto* run = std::get_if<ShellRequest>(&app.input().terminal_request);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->command, c.command);
    EXPECT_EQ(run->arguments, c.arguments);
    EXPECT_EQ(run->environment, c.environment);
    EXPECT_EQ(run->folder, panel.path);
  }
}

// A label wider than the screen is cut with "…" on an 80-column screen;
// every row keeps its key in sight at the right, the long one as well.
TEST_F(UserMenuTest, ALabelTooWideForTheScreenIsCutAndEveryKeyStaysShown) {
  std::string long_label = "Convert every picture in this folder";
  while (long_label.size() < 120) long_label += " and then some more";
  testing::write_file(root / "config" / "quendral" / "config.toml",
                      "[[user_menu]]\nkey = \"a\"\nlabel = \"Archive it\"\ncommand = \"tar cf x.tar %s\"\n"
                      "[[user_menu]]\nkey = \"p\"\nlabel = \"" + long_label + "\"\ncommand = \"convert %s\"\n"
                      "[[user_menu]]\nkey = \"z\"\nlabel = \"Zip it\"\ncommand = \"zip -r x.zip %s\"\n");
  Result<Config> loaded = load_config();
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(loaded->problems.empty());
  app.looks().config = std::move(loaded).value();
  app.panels()[0].entries = {up(root / "left")};
  press(KeyChord{ChordKey::f(2)});
  ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Menu>());

  const std::vector<std::string> rows = screen_rows(80, 24);
  std::string all;
  for (const std::string& row : rows) all += row + "\n";
  struct Case {
    std::string label_start;
    std::string key;
    bool cut;
  } cases[] = {
      {"Archive it", "a", false},
      {"Convert every picture", "p", true},
      {"Zip it", "z", false},
      {"Add your own command", "+", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label_start);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const std::string& r) { return r.find("\u2551 " + c.label_start) != std::string::npos; });
    ASSERT_NE(row, rows.end()) << all;
    // The menu spans the screen: its right border is the row's last column,
    // with the key and one blank before it.
    EXPECT_TRUE(row->ends_with(" " + c.key + " \u2551")) << all;
    EXPECT_EQ(row->find("\u2026 " + c.key + " \u2551") != std::string::npos, c.cut) << all;
  }
}

}  // namespace
}  // namespace quendral::testing_commands
