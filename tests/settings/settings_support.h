#pragma once
// An App with its own folders and a launcher that holds job bodies until a
// test runs them, for the tests of the Settings screen.

#include <functional>
#include <string>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/settings/settings_actions.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/looks.h"
#include "app/shell/jobs.h"
#include "app/shell/screens.h"
#include "app/term/buffer.h"
#include "app/ui/modal_draw.h"
#include "core/config/config_loader.h"
#include "core/config/key_chord.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::testing {

struct SettingsFixture {
  ScratchDir dir;
  ScopedEnv env;
  App app;
  std::vector<std::function<void()>> bodies;

  // `services`: the stand-ins of a test (the engine test of Test engine).
  explicit SettingsFixture(AppServices services = {}) : app(Looks(), std::move(services)) {
    env.only_home(dir.path().string())
        .set("XDG_CONFIG_HOME", (dir / "config").string())
        .set("XDG_DATA_HOME", (dir / "data").string())
        .set("XDG_CACHE_HOME", (dir / "cache").string());
    app.jobs().set_launcher([this](std::function<void()> body) { bodies.push_back(std::move(body)); });
  }

  // This user's config.toml.
  std::filesystem::path config_file() const { return dir / "config" / "quendral" / "config.toml"; }
  // config.toml holding `text`, and the configuration read from it as the
  // program's own, as a start would have it.
  std::filesystem::path start_with_config(const std::string& text) {
    std::filesystem::create_directories(config_file().parent_path());
    write_file(config_file(), text);
    app.looks().config = parse_config_text(text);
    return config_file();
  }

  SettingsScreen* screen() { return app.screens().modal ? app.screens().modal->as<SettingsScreen>() : nullptr; }

  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    route_dialog_key(app, *chord);
  }
  void type(std::string_view text) {
    for (char c : text) route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  }

  // Runs the held bodies, in the order given (indices into `bodies`), then pumps.
  void run_bodies(std::initializer_list<std::size_t> order) {
    for (std::size_t i : order) bodies.at(i)();
    app.jobs().pump(app);
  }
  void run_all() {
    std::vector<std::function<void()>> now = std::move(bodies);
    bodies.clear();
    for (auto& body : now) body();
    app.jobs().pump(app);
  }

  std::vector<SettingsRow> rows() { return settings_rows(app, *screen()); }
  // Puts the cursor on the row of `key` (settings_row_key), as the arrows would.
  void cursor_on(const std::string& key) {
    const std::vector<SettingsRow> now = rows();
    for (std::size_t i = 0; i < now.size(); ++i)
      if (settings_row_key(now[i]) == key) {
        screen()->cursor = i;
        return;
      }
    FAIL() << "no row " << key;
  }
  std::string cursor_key() {
    const std::vector<SettingsRow> now = rows();
    return screen()->cursor < now.size() ? settings_row_key(now[screen()->cursor]) : std::string();
  }

  term::Buffer draw(std::uint16_t width, std::uint16_t height) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    return buffer;
  }
};

inline std::string buffer_row(const term::Buffer& buffer, std::uint16_t y) {
  std::string out;
  for (std::uint16_t x = 0; x < buffer.area().width; ++x) out += buffer.at(x, y).symbol;
  return out;
}

inline std::string buffer_text(const term::Buffer& buffer) {
  std::string out;
  for (std::uint16_t y = 0; y < buffer.area().height; ++y) out += buffer_row(buffer, y) + "\n";
  return out;
}

}  // namespace quendral::testing
