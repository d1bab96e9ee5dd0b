#pragma once
// The commands fixture for the actions that run an outside tool (exports,
// searchable copies, e-books, the virus scan): the left panel listed with a
// cursor and marks, the dialog keys, the files the left folder holds, and the
// arguments of the calls a stand-in program logged.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/commands/tool_job.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/scratch.h"

namespace quendral::testing_commands {

class ToolCommandsTest : public CommandsTest {
 protected:
  using CommandsTest::CommandsTest;

  // The caches, data and settings under the test's folder, and its bin
  // folder first on PATH for the stand-ins of the tools; the tools run in
  // podman unless a test says otherwise.
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string())
        .set("XDG_DATA_HOME", (root / "data").string())
        .set("XDG_CONFIG_HOME", (root / "config").string());
    env.prepend_path(root / "bin");
    std::filesystem::create_directories(root / "bin");
    app.looks().config.preview.container = "podman";
  }

  std::filesystem::path left() const { return root / "left"; }
  // The left panel listed with the cursor on `cursor`, the `marked` ones marked.
  void list_left(const std::string& cursor, const std::vector<std::string>& marked = {}) {
    app.panels().active = 0;
    load_panel_listing(app, 0, cursor);
    for (const std::string& name : marked) app.panels()[0].marks.insert((left() / name).string());
    app.input().status_line.reset();
  }
  template <class T>
  const T* modal_as() const {
    return app.screens().modal ? app.screens().modal->as<T>() : nullptr;
  }
  void press(char c) { route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))}); }
  void enter() { route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)}); }
  // The tool's job has ended and the panels have been listed again.
  bool finished() {
    return pump_until([&] { return app.jobs().find<ToolJob>() == nullptr && app.panels().relistings.empty(); });
  }
  // The names in the left folder on disk, sorted.
  std::vector<std::string> names_in_left() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(left())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static bool holds(const std::vector<std::string>& call, const std::string& arg) {
    return std::find(call.begin(), call.end(), arg) != call.end();
  }
  // The argument after `arg` in a call; empty when there is none.
  static std::string after(const std::vector<std::string>& call, const std::string& arg) {
    auto it = std::find(call.begin(), call.end(), arg);
    return it != call.end() && it + 1 != call.end() ? *(it + 1) : "";
  }

  testing::ScopedEnv env;
};

}  // namespace quendral::testing_commands
