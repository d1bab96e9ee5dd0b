#include "app/commands/goto_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/confirmation.h"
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
    // The keys after the prompt's Enter wait for the check of the path.
    EXPECT_TRUE(pump_until([&] { return in(c.side, c.folder); })) << app.panels()[c.side].path;
    EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
    EXPECT_EQ(app.input().command_line, c.command_line);
    EXPECT_FALSE(app.screens().modal) << "a screen still stands in front";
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

// The ways a burst moves the left panel to a typed folder before it goes
// on: the go-to prompt, whose look for the places answers first, and "cd"
// on the command line.
struct TypedMove {
  const char* what;
  bool looks_for_places;
  std::vector<std::string> (*keys)(const fs::path& to);
};
const TypedMove typed_moves[] = {
    {"the go-to prompt", true,
     [](const fs::path& to) { return std::vector<std::string>{"<Alt+F1>", "<Ctrl+U>", to.string(), "<Enter>"}; }},
    {"cd on the command line", false,
     [](const fs::path& to) { return std::vector<std::string>{"cd " + to.string(), "<Enter>"}; }},
};

// Keys typed right behind the Enter that asks for a folder act on that
// folder, however long the check of the path takes: F7 makes its folder
// there and F8 asks about an item there, not about one of the folder left.
class KeysAfterTypedMoveTest : public GotoTypeAheadTest {
 protected:
  void SetUp() override {
    GotoTypeAheadTest::SetUp();
    from = root / "left";
    to = root / "right";
    Panel& left = app.panels()[0];
    left.entries = {up(from), file(from, "old a.txt"), file(from, "old b.txt")};
    left.cursor = 1;
    app.panels().active = 0;
    touch(to / "new one.txt");
  }

  // The burst, then the jobs' answers one after the other: the look for
  // the places when there is one, then the check of the path, with what
  // the keys did before the check answered looked at in between.
  void type_then_answer(const TypedMove& way, const std::vector<std::string>& after) {
    std::vector<std::string> keys = way.keys(to);
    keys.insert(keys.end(), after.begin(), after.end());
    burst(keys);
    if (way.looks_for_places) {
      run_held();
      app.jobs().pump(app);
    }
    EXPECT_TRUE(in(0, from)) << "the panel moved before its check answered";
    EXPECT_TRUE(nothing_for_the_shell());
    look_answers();
  }

  fs::path from, to;
};

TEST_F(KeysAfterTypedMoveTest, ANewFolderIsMadeInTheFolderGoneTo) {
  for (const TypedMove& way : typed_moves) {
    SCOPED_TRACE(way.what);
    fs::remove_all(from / "abcdir");
    fs::remove_all(to / "abcdir");
    app.panels()[0].path = from;
    hold_jobs();
    type_then_answer(way, {"<F7>", "abcdir", "<Enter>"});
    EXPECT_TRUE(pump_until([&] { return fs::exists(to / "abcdir") || fs::exists(from / "abcdir"); }));
    EXPECT_TRUE(fs::is_directory(to / "abcdir"));
    EXPECT_FALSE(fs::exists(from / "abcdir")) << "made in the folder left";
    EXPECT_TRUE(in(0, to)) << app.panels()[0].path;
  }
}

TEST_F(KeysAfterTypedMoveTest, DeleteAsksAboutAnItemOfTheFolderGoneTo) {
  for (const TypedMove& way : typed_moves) {
    SCOPED_TRACE(way.what);
    app.screens().modal.reset();
    app.panels()[0].path = from;
    app.panels()[0].entries = {up(from), file(from, "old a.txt"), file(from, "old b.txt")};
    app.panels()[0].cursor = 1;
    hold_jobs();
    // Down from ".." of the new folder's listing onto its one file.
    type_then_answer(way, {"<Down>", "<F8>"});
    ASSERT_TRUE(pump_until([&] { return in(0, to); })) << app.panels()[0].path;
    const modal::Confirmation* question =
        app.screens().modal ? app.screens().modal->as<modal::Confirmation>() : nullptr;
    ASSERT_NE(question, nullptr) << "no delete question";
    EXPECT_NE(question->text.find("new one.txt"), std::string::npos) << question->text;
    EXPECT_EQ(question->text.find("old "), std::string::npos) << question->text;
  }
}

// A path that is no folder is refused; the keys after it then go on where
// the panel stands, and the refusal stays said.
TEST_F(KeysAfterTypedMoveTest, AfterARefusalTheKeysGoOnAndTheRefusalStays) {
  for (const TypedMove& way : typed_moves) {
    SCOPED_TRACE(way.what);
    app.input().command_line.clear();
    app.input().status_line.reset();
    app.panels()[0].path = from;
    hold_jobs();
    std::vector<std::string> keys = way.keys(root / "nowhere");
    keys.push_back("ls");
    burst(keys);
    if (way.looks_for_places) {
      run_held();
      app.jobs().pump(app);
    }
    EXPECT_TRUE(app.input().command_line.empty()) << "ls came before the check answered";
    look_answers();
    EXPECT_TRUE(pump_until([&] { return app.input().command_line == "ls"; })) << app.input().command_line;
    EXPECT_NE(app.input().status_line.value_or("").find("nowhere"), std::string::npos)
        << app.input().status_line.value_or("(nothing)");
    EXPECT_TRUE(in(0, from)) << app.panels()[0].path;
    EXPECT_FALSE(app.screens().modal);
  }
}

}  // namespace
}  // namespace quendral::testing_commands
