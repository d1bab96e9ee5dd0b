// A user-menu entry run on files with hostile names, as the user runs it:
// the user-menu key, the entry's key, and the command the terminal
// hand-over starts. Whatever quotes the entry put around "%f", the name
// arrives whole and nothing in it runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/shell/handover.h"
#include "core/platform/child_process.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class UserMenuNamesTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CONFIG_HOME", (root / "config").string());  // no scripts of the user's
    out = root / "out";
    fs::create_directories(out);
  }

  // Presses the user-menu key and then `key`; runs the command the
  // hand-over was asked to run, as it runs it, and waits for its end.
  void run_entry(char key) {
    app.input().terminal_request = std::monostate{};
    run_action(app, Action::UserMenu);
    handle_key_event(app, KeyChord{ChordKey::ch(static_cast<char32_t>(key))});
    const auto* request = std::get_if<ShellRequest>(&app.input().terminal_request);
    ASSERT_NE(request, nullptr) << "the entry ran nothing";
    Result<Child> child = spawn(shell_request_command(*request));
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child->wait().ok());
  }

  UserCommand entry(char key, std::string command) {
    UserCommand c;
    c.key = std::string(1, key);
    c.label = command;
    c.command = std::move(command);
    return c;
  }

  testing::ScopedEnv env;
  fs::path out;
};

TEST_F(UserMenuNamesTest, AHostileNameArrivesWholeAndRunsNothing) {
  const std::string o = out.string();
  app.looks().config.user_menu = std::vector<UserCommand>{
      entry('b', "printf '%%s' %f >" + o + "/bare"),
      entry('d', "printf '%%s' \"%f\" >" + o + "/double"),
      entry('s', "printf '%%s' '%f' >" + o + "/single"),
      entry('m', "printf '[%%s]' %s >" + o + "/marked"),
  };
  const fs::path left = root / "left";
  const std::vector<std::string> names = {
      "two  spaces",      "it's \"quoted\"", "$(touch ran-dollar)", "`touch ran-tick`", "line\nbreak",
      "-rf",              "*",               "bad\xff\xfe" "bytes", "\x1b[31mred",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    touch(left / name, "x");
    Panel& panel = app.panels()[0];
    panel.path = left;
    panel.entries = {file(left, name)};
    panel.cursor = 0;
    panel.marks.clear();
    app.panels().active = 0;
    // A name that begins with "-" comes with "./" before it, so that no
    // program takes it for an option.
    const std::string arrives = name.front() == '-' ? "./" + name : name;
    for (const char key : {'b', 'd', 's'}) {
      run_entry(key);
      const char* form = key == 'b' ? "bare" : key == 'd' ? "double" : "single";
      EXPECT_EQ(testing::read_file(out / form), arrives) << form;
    }
  }

  // Marked, each name is one word of "%s", in the panel's order.
  Panel& panel = app.panels()[0];
  panel.entries.clear();
  for (const std::string& name : names) panel.entries.push_back(file(left, name));
  for (const PanelEntry& e : panel.entries) panel.marks.insert(e.path());
  panel.cursor = 0;
  run_entry('m');
  std::string marked;
  for (const std::string& name : names) marked += "[" + (left / name).string() + "]";
  EXPECT_EQ(testing::read_file(out / "marked"), marked);

  for (const fs::path& folder : {left, root, out})
    for (const char* ran : {"ran-dollar", "ran-tick"}) EXPECT_FALSE(fs::exists(folder / ran)) << folder / ran;
}

}  // namespace
}  // namespace quendral
