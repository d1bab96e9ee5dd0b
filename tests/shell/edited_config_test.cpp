// config.toml changed by hand in the built-in editor (F4 on the file): the
// running program takes over what the search helper works from, and a
// helper that read other settings at its start is told to start again.
#include "app/shell/edited_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/editor/editor_screen.h"
#include "core/config/config_loader.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigText = "[search]\nname_exclude = [\"/proc\"]\n";

class EditedConfigTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
    env.set("XDG_CONFIG_HOME", (root / "config").string()).unset("EDITOR").unset("VISUAL");
    fs::create_directories(config_folder());
    fs::create_directories(root / "cache");
    app.looks().key_map = build_key_map(default_key_table()).value();
  }
  fs::path config_folder() const { return root / "config" / "quendral"; }

  // The program as it starts on `text`: its configuration read from the
  // file, and its client of the helper that answers in the cache folder.
  void start_with(const std::string& text) {
    testing::write_file(config_folder() / "config.toml", text);
    app.looks().config = load_config().value();
    app.session().helper =
        helper::make_helper_client(app.looks().config.search, root / "cache", nullptr, [] { return false; });
  }
  void press(const char* chord) { handle_key_event(app, *parse_key_chord(chord)); }
  void type(const std::string& text) {
    for (char c : text) {
      if (c == '\n')
        press("Enter");
      else
        handle_key_event(app, KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
    }
  }
  // F4 on config.toml, `text` typed at the start of the file or at its end,
  // saved, and the editor left.
  void edit_config(bool at_start, const std::string& text) {
    Panel& panel = app.panels()[0];
    app.panels().active = 0;
    panel.path = config_folder();
    panel.entries = {file(config_folder(), "config.toml")};
    panel.cursor = 0;
    press("F4");
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::EditorScreen>());
    press(at_start ? "Ctrl+Home" : "Ctrl+End");
    type(text);
    press("Ctrl+S");
    press("Esc");
    EXPECT_FALSE(app.screens().modal);
  }

  testing::ScopedEnv env;
};

TEST_F(EditedConfigTest, AChangeTheHelperWorksFromStartsItAgainOnce) {
  struct Case {
    const char* what;
    bool at_start;
    const char* typed;
    int restarts;
  };
  const Case cases[] = {
      {"the name roots", false, "name_roots = [\"/srv\"]\n", 1},
      {"words in files off", false, "text = false\n", 1},
      {"two keys at once", false, "text = false\nwatch = false\nmeaning = true\n", 1},
      {"e-books in [preview]", false, "[preview]\nebooks = true\n", 1},
      {"the Ask settings", false, "ask_model = \"qwen3:14b\"\nask_think = true\n", 0},
      {"a key outside [search]", true, "hints = false\n", 0},
      {"nothing", true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> restarts{0};
    testing::FakeHelper fake(root / "cache", testing::counting_restarts(restarts));
    start_with(kConfigText);
    edit_config(c.at_start, c.typed);
    EXPECT_EQ(restarts.load(), c.restarts);
    // Whatever the helper does, the program's own [search] is the file's.
    const Config edited = load_config().value();
    EXPECT_TRUE(edited.problems.empty());
    EXPECT_EQ(app.looks().config.search, edited.search);
  }
}

// The running program follows the file where the helper does: Find's own
// use of the settings agrees with the helper started again.
TEST_F(EditedConfigTest, TheProgramTakesOverTheSearchSettingsAndTheEbooksSwitch) {
  std::atomic<int> restarts{0};
  testing::FakeHelper fake(root / "cache", testing::counting_restarts(restarts));
  start_with(kConfigText);
  edit_config(false, "text = false\n[preview]\nebooks = true\n[archive]\ndisk_images = true\n");
  EXPECT_EQ(restarts.load(), 1);
  EXPECT_FALSE(app.looks().config.search.text);
  EXPECT_EQ(app.looks().config.search.name_exclude, std::vector<std::string>{"/proc"});
  EXPECT_TRUE(app.looks().config.preview.ebooks);
  // The rest waits for the next start.
  EXPECT_FALSE(app.looks().config.archive.disk_images);
}

}  // namespace
}  // namespace quendral
