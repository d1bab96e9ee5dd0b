// The keys of config.toml as the screens name them. Key texts are read
// without regard to case, so "f3", "ctrl+z", "ALT+h" and "shift+f6" bind
// the same keys as their labels do; every screen that names one shows the
// label (F3, Ctrl+Z, Alt+H, Shift+F6), never the spelling of the file. The
// keys are pressed on an App made from the file's text, and the screen is
// read as it is drawn.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "core/config/config_loader.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfig =
    "[keys]\n"
    "view = [\"f3\"]\n"
    "undo = [\"ctrl+z\"]\n"
    "make_checksums = [\"ALT+h\"]\n"
    "rename = [\"shift+f6\"]\n";

// The App a start makes of config.toml, its left panel on `left` with the
// cursor on notes.txt and its right one on `right`; jobs run at their start.
App app_of_config(std::string_view text, const fs::path& left, const fs::path& right) {
  Config config = parse_config_text(text);
  EXPECT_TRUE(config.problems.empty());
  Result<KeyMap> keys = build_key_map(config.keys);
  EXPECT_TRUE(keys.ok());
  App app(Looks(std::move(config), keys.ok() ? *keys : KeyMap{}));
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  app.panels().listing_wait = std::chrono::seconds(10);
  app.panels()[1].path = right;
  load_panel_listing(app, 1, std::nullopt);
  app.panels()[0].path = left;
  load_panel_listing(app, 0, "notes.txt");
  app.panels().active = 0;
  return app;
}

// The drawn screen, a row a line; tall and wide enough for the whole key
// table of the help.
std::string drawn(App& app) {
  term::Buffer buffer(term::Rect{0, 0, 200, 120});
  term::Frame frame(buffer, buffer.area());
  draw_screen(frame, app);
  std::string text;
  for (std::uint16_t y = 0; y < buffer.area().height; ++y) text += buffer.row_text(y) + "\n";
  return text;
}

// The first row of `screen` that holds `what`; empty when none does.
std::string row_with(const std::string& screen, std::string_view what) {
  for (std::size_t start = 0; start < screen.size();) {
    const std::size_t end = screen.find('\n', start);
    const std::string row = screen.substr(start, end - start);
    if (row.find(what) != std::string::npos) return row;
    start = end + 1;
  }
  return {};
}

TEST(KeyLabels, EveryScreenNamesTheUsersKeysByTheirLabels) {
  set_language("en-GB");
  struct Case {
    const char* screen;
    std::vector<const char*> keys;  // the keys pressed, in turn
    const char* row;                // a text of the row that names the key
    const char* label;              // the key as that row shows it
  };
  const Case cases[] = {
      {"action menu", {"Shift+F10"}, " View ", "F3"},
      {"action menu", {"Shift+F10"}, " Rename ", "Shift+F6"},
      {"action menu", {"Shift+F10"}, " Make checksums ", "Alt+H"},
      {"undo hint after a copy", {"F5", "Enter"}, "Copied \"notes.txt\"", "Ctrl+Z undoes it"},
      {"help", {"F1"}, "  Undo ", "Ctrl+Z"},
      {"help", {"F1"}, "  Rename ", "Shift+F6"},
      {"help", {"F1"}, "  Make checksums ", "Alt+H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + ": " + c.row);
    testing::ScratchDir scratch;
    testing::ScopedEnv env;
    env.set("XDG_CACHE_HOME", (scratch.path() / "cache").string())
        .set("XDG_DATA_HOME", (scratch.path() / "data").string());
    const fs::path left = scratch.path() / "left", right = scratch.path() / "right";
    fs::create_directories(left);
    fs::create_directories(right);
    testing::write_file(left / "notes.txt", "notes\n");
    App app = app_of_config(kConfig, left, right);
    ASSERT_TRUE(app.panels()[0].current() && app.panels()[0].current()->name == "notes.txt");

    for (const char* key : c.keys) {
      Result<KeyChord> chord = parse_key_chord(key);
      ASSERT_TRUE(chord.ok()) << key;
      handle_key_event(app, *chord);
      app.jobs().pump(app);
    }
    const std::string screen = drawn(app);
    const std::string row = row_with(screen, c.row);
    ASSERT_FALSE(row.empty()) << screen;
    EXPECT_NE(row.find(c.label), std::string::npos) << row;
    std::string as_written;
    for (std::string_view written : {"f3", "ctrl+z", "ALT+h", "shift+f6"})
      if (screen.find(written) != std::string::npos) as_written += " " + std::string(written);
    EXPECT_EQ(as_written, "") << "shown as written in config.toml:\n" << screen;
  }
}

}  // namespace
}  // namespace quendral
