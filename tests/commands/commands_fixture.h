#pragma once
// A small App over two real temporary folders, for driving commands.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/i18n/language.h"
#include "tests/support/scratch.h"

namespace quendral::testing_commands {

class CommandsTest : public ::testing::Test {
 protected:
  // The App is built with the services a test gives (none: the program's own).
  explicit CommandsTest(AppServices services = {}) : app(Looks(), std::move(services)) {}

  void SetUp() override {
    set_language("en-GB");
    root = scratch.path();
    std::filesystem::create_directories(root / "left");
    std::filesystem::create_directories(root / "right");
    app.panels().listing_wait = std::chrono::milliseconds(2000);
    app.panels()[0].path = root / "left";
    app.panels()[1].path = root / "right";
  }

  // Job bodies run on the calling thread, at their start, for the tests
  // that play a job's events by hand.
  void run_jobs_inline() {
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
  }
  // Job bodies are kept, to be run when the test says.
  void hold_jobs() {
    app.jobs().set_launcher([this](std::function<void()> body) { held.push_back(std::move(body)); });
  }
  void run_held() {
    auto bodies = std::move(held);
    held.clear();
    for (auto& body : bodies) body();
  }

  // Pumps the jobs and applies the panels' listings as they come, until
  // `done` says so (a minute at most: a loaded machine runs hg and git
  // slowly, and a passing test never waits that long); gives `done`'s last
  // answer.
  template <class Done>
  bool pump_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      app.jobs().pump(app);
      drain_listing_results(app);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The names of a panel's entries, in the order shown.
  std::vector<std::string> entry_names(unsigned side) {
    std::vector<std::string> out;
    for (const PanelEntry& e : app.panels()[side].entries) out.push_back(e.name.str());
    return out;
  }

  void touch(const std::filesystem::path& p, std::string content = "x") {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << content;
  }
  // Entries given directly, in this order (no listing involved).
  static PanelEntry file(const std::filesystem::path& folder, std::string name, std::uint64_t size = 1) {
    PanelEntry e;
    e.name = name;
    e.place = (folder / name).string();
    e.size = size;
    return e;
  }
  static PanelEntry dir(const std::filesystem::path& folder, std::string name) {
    PanelEntry e = file(folder, std::move(name), 0);
    e.is_dir = true;
    return e;
  }
  static PanelEntry up(const std::filesystem::path& folder) {
    PanelEntry e = dir(folder, "..");
    e.place = folder.parent_path().string();
    return e;
  }
  // `key` on the file `name` of the left folder, alone in the active panel,
  // with no screen open and an empty status line; its jobs' first events
  // are then taken.
  void press_on_file(const std::string& name, const KeyChord& key) {
    app.screens().modal.reset();
    app.input().status_line.reset();
    Panel& panel = app.panels().active_panel();
    panel.path = root / "left";
    panel.entries = {file(root / "left", name)};
    panel.cursor = 0;
    handle_key_event(app, key);
    app.jobs().pump(app);
  }

  testing::ScratchDir scratch;

  std::filesystem::path root;
  App app;
  std::vector<std::function<void()>> held;
};

}  // namespace quendral::testing_commands
