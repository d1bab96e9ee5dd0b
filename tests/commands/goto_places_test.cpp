#include "app/commands/goto_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// Alt+F1 with keys typed behind it in one burst, as a fast typist or a slow
// link delivers them: they all arrive before the look for the machine's
// places has answered, which the held job bodies stand for.
class GotoTypeAheadTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
    // A machine with no special place: no phone storage, no cloud folder,
    // no boot environment or jail, unless a test adds one.
    home = root / "home";
    fs::create_directories(home);
    env.only_home(home.string()).unset("XDG_RUNTIME_DIR").unset("TERMUX_VERSION").set("PATH", "/usr/bin:/bin");
    fs::create_directories(root / "left" / "inner");
    hold_jobs();
  }

  // The keys, one after the other with no pass of the jobs between them;
  // a text stands for its characters, a name in angle brackets for a chord.
  void burst(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      if (key.size() > 2 && key.front() == '<' && key.back() == '>') {
        Result<KeyChord> chord = parse_key_chord(key.substr(1, key.size() - 2));
        ASSERT_TRUE(chord.ok()) << key;
        handle_key_event(app, *chord);
        continue;
      }
      for (char c : key) {
        KeyChord chord;
        chord.key = ChordKey::ch(static_cast<char32_t>(c));
        handle_key_event(app, chord);
      }
    }
  }

  // The look answers; the jobs after it run on threads of their own.
  void look_answers() {
    app.jobs().set_launcher({});
    run_held();
    app.jobs().pump(app);
  }

  bool in(unsigned side, const fs::path& folder) const {
    return fs::weakly_canonical(app.panels()[side].path) == fs::weakly_canonical(folder);
  }
  bool nothing_for_the_shell() const {
    return app.input().command_line.empty() && !has_terminal_request(app.input().terminal_request);
  }

  fs::path home;
  testing::ScopedEnv env;
};

TEST_F(GotoTypeAheadTest, KeysTypedBeforeThePromptOpensGoToIt) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    unsigned side;             // the panel the keys are for
    fs::path folder;           // where it ends up
    std::string command_line;  // what the keys after the prompt left there
  };
  const fs::path left = root / "left", right = root / "right";
  const std::vector<Case> cases = {
      {"a path and Enter", {"<Alt+F1>", "/inner", "<Enter>"}, 0, left / "inner", ""},
      {"keys after the prompt's Enter go on to the panels",
       {"<Alt+F1>", "/inner", "<Enter>", "ls"}, 0, left / "inner", "ls"},
      {"Esc after some text closes the prompt once it opens", {"<Alt+F1>", "/inner", "<Esc>"}, 0, left, ""},
      {"the right panel's key", {"<Alt+F2>", "/../left/inner", "<Enter>"}, 1, left / "inner", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.panels()[0].path = left;
    app.panels()[1].path = right;
    app.input().command_line.clear();
    app.input().terminal_request = {};
    hold_jobs();
    burst(c.keys);
    if (!nothing_for_the_shell()) {
      ADD_FAILURE() << "the keys reached the command line (\"" << app.input().command_line << "\") or the shell";
      continue;
    }
    look_answers();
    EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
    EXPECT_EQ(app.input().command_line, c.command_line);
    EXPECT_FALSE(app.screens().modal) << "a screen still stands in front";
    EXPECT_TRUE(pump_until([&] { return in(c.side, c.folder); })) << app.panels()[c.side].path;
  }
}

TEST_F(GotoTypeAheadTest, EscRightAfterTheKeyDropsTheLook) {
  burst({"<Alt+F1>", "<Esc>"});
  EXPECT_FALSE(app.screens().modal);
  look_answers();
  EXPECT_FALSE(app.screens().modal) << "the prompt opened after Esc";
  EXPECT_TRUE(nothing_for_the_shell());
  EXPECT_TRUE(in(0, root / "left"));
}

TEST_F(GotoTypeAheadTest, KeysTypedBeforeTheMenuOpensChooseInIt) {
  // A Dropbox folder makes a menu: "Type a path…", then the cloud folder.
  const fs::path dropbox = home / "Dropbox";
  fs::create_directories(dropbox / "shared");
  fs::create_directories(home / ".dropbox");
  testing::write_file(home / ".dropbox" / "info.json", "{\"personal\": {\"path\": \"" + dropbox.string() + "\"}}\n");

  burst({"<Alt+F1>", "<Down>", "<Enter>"});
  ASSERT_TRUE(nothing_for_the_shell());
  look_answers();
  EXPECT_FALSE(app.screens().modal);
  EXPECT_TRUE(pump_until([&] { return in(0, dropbox); })) << app.panels()[0].path;

  // The first row opens the prompt, which takes the keys after it.
  hold_jobs();
  burst({"<Alt+F1>", "<Enter>", "/shared", "<Enter>"});
  ASSERT_TRUE(nothing_for_the_shell());
  look_answers();
  EXPECT_TRUE(pump_until([&] { return in(0, dropbox / "shared"); })) << app.panels()[0].path;
  EXPECT_TRUE(nothing_for_the_shell());
}

}  // namespace
}  // namespace quendral::testing_commands
