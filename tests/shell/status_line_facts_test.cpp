// The repository facts in a panel's bottom border, as the user moves the
// cursor over repositories and plain entries of a folder that is in none.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/shell/job_pump.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/term/buffer.h"
#include "app/ui/file_panel.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing_commands::CommandsTest;

// The home folder "left" holds a plain folder, a repository with a remote
// but no upstream, a shallow clone that tracks origin/main, and a file.
class StatusLineFactsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("GIT_CONFIG_GLOBAL", "/dev/null")
        .set("GIT_CONFIG_NOSYSTEM", "1")
        .set("HOME", home().string())
        .set("XDG_CONFIG_HOME", (root / "cfg").string())
        .set("XDG_DATA_HOME", (root / "data").string())
        .set("XDG_CACHE_HOME", (root / "cache").string());
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;

    const fs::path upstream = root / "upstream";
    fs::create_directories(upstream);
    testing::git_in(upstream, {"init", "-q", "-b", "main"});
    touch(upstream / "a.txt", "a\n");
    testing::git_in(upstream, {"add", "-A"});
    testing::git_in(upstream, {"commit", "-q", "-m", "First"});
    testing::git_in(root, {"clone", "-q", "--depth", "1", "file://" + upstream.string(), (home() / "shallow").string()});

    fs::create_directories(home() / "repo");
    testing::git_in(home() / "repo", {"init", "-q", "-b", "main"});
    touch(home() / "repo" / "b.txt", "b\n");
    testing::git_in(home() / "repo", {"add", "-A"});
    testing::git_in(home() / "repo", {"commit", "-q", "-m", "Mine"});
    testing::git_in(home() / "repo", {"remote", "add", "origin", "file://" + upstream.string()});

    fs::create_directories(home() / "plain");
    touch(home() / "notes.txt", "n\n");

    load_panel_listing(app, 0, std::nullopt);
    ASSERT_TRUE(pump_until([&] { return entry_names(0).size() == 5; }));
    ASSERT_EQ(entry_names(0), (std::vector<std::string>{"..", "plain", "repo", "shallow", "notes.txt"}));
  }

  fs::path home() const { return root / "left"; }

  void press(const char* key) { handle_key_event(app, *parse_key_chord(key)); }

  // One pass of the run loop's pump, as after every key.
  void pump_once() {
    pump_job_results(app, helper_state_);
    drain_listing_results(app);
  }
  // Passes of the pump until the drawn border holds `text`.
  bool pump_until_border_has(const std::string& text) {
    return pump_until([&] {
      pump_once();
      return border().find(text) != std::string::npos;
    });
  }

  // The bottom border of the left panel as drawn.
  std::string border() {
    term::Buffer buffer(term::Rect{0, 0, 120, 12});
    draw_panel(buffer, app, 0, buffer.area());
    std::string row;
    for (std::uint16_t x = 0; x < buffer.area().width; ++x) row += buffer.at(x, buffer.area().height - 1).symbol;
    return row;
  }
  // Whether the border shows any repository's facts.
  bool shows_facts() {
    const std::string row = border();
    for (const char* piece : {"Upstream", "No upstream", "Never fetched", "Last fetch", "Remote"})
      if (row.find(piece) != std::string::npos) return true;
    return false;
  }

  testing::ScopedEnv env;

 private:
  std::uint8_t helper_state_ = 0;
};

// Down over the repositories shows each one's facts; on the file, on ".."
// of a folder in no repository and after End the border shows none of them.
TEST_F(StatusLineFactsTest, TheBorderShowsOnlyTheRepositoryOfTheRowUnderTheCursor) {
  press("Down");  // plain
  pump_once();
  pump_once();
  EXPECT_FALSE(shows_facts()) << border();
  press("Down");  // repo
  ASSERT_TRUE(pump_until_border_has("No upstream")) << border();
  EXPECT_NE(border().find("main"), std::string::npos) << border();
  press("Down");  // shallow
  ASSERT_TRUE(pump_until_border_has("Upstream: origin/main, 0 ahead, 0 behind")) << border();

  for (const char* key : {"Down", "Home", "End"}) {
    SCOPED_TRACE(key);
    press(key);
    pump_once();
    EXPECT_FALSE(shows_facts()) << border();
    pump_once();
    pump_once();
    EXPECT_FALSE(shows_facts()) << border();
  }
}

// The answer for a row comes only after the cursor has gone on: to a file,
// or to another repository whose own answer is not in yet. Neither row shows
// it; the second then shows its own facts.
TEST_F(StatusLineFactsTest, AnAnswerForARowTheCursorLeftIsNotShown) {
  hold_jobs();
  press("Down");
  press("Down");
  press("Down");  // shallow
  pump_once();
  pump_once();
  ASSERT_FALSE(held.empty()) << "the facts of shallow are asked for";

  press("Down");  // notes.txt
  pump_once();
  run_held();
  pump_once();
  EXPECT_FALSE(shows_facts()) << border();

  press("Up");  // shallow again: asked for afresh
  pump_once();
  pump_once();
  ASSERT_FALSE(held.empty());
  press("Up");  // repo, before its own facts are asked for
  pump_once();
  EXPECT_FALSE(shows_facts()) << border();
  run_held();
  pump_once();
  EXPECT_EQ(border().find("origin/main"), std::string::npos) << border();
  EXPECT_FALSE(shows_facts()) << border();

  pump_once();
  run_held();
  ASSERT_TRUE(pump_until_border_has("No upstream")) << border();
  EXPECT_EQ(border().find("origin/main"), std::string::npos) << border();
}

// "cd" typed on the command line: into a repository, whose facts show on
// "..", and back with "cd ~", where the cursor lands on the repository left;
// ".." of the home folder then shows nothing of it.
TEST_F(StatusLineFactsTest, ACdOnTheCommandLineLeavesNoFactsOfTheFolderLeft) {
  auto type_and_enter = [&](const std::string& line) {
    for (char c : line) handle_key_event(app, KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
    ASSERT_EQ(app.input().command_line, line);
    press("Enter");
  };
  press("Down");
  press("Down");
  press("Down");  // shallow
  ASSERT_TRUE(pump_until_border_has("Upstream: origin/main")) << border();

  type_and_enter("cd repo");
  ASSERT_TRUE(pump_until([&] { return app.panels()[0].path == fs::canonical(home() / "repo"); }));
  pump_once();
  EXPECT_EQ(border().find("origin/main"), std::string::npos) << border();
  ASSERT_TRUE(pump_until_border_has("No upstream")) << border();  // ".." gives the repository's own facts

  type_and_enter("cd ~");
  ASSERT_TRUE(pump_until([&] { return app.panels()[0].path == fs::canonical(home()); }));
  ASSERT_TRUE(pump_until([&] {
    const PanelEntry* e = app.panels()[0].current();
    return e && e->name == "repo";
  }));
  ASSERT_TRUE(pump_until_border_has("No upstream")) << border();
  press("Home");
  pump_once();
  EXPECT_FALSE(shows_facts()) << border();
}

}  // namespace
}  // namespace quendral
