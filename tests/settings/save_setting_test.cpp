// A setting change offered by the find dialog, saved the way the Settings
// screen saves, with the dialog open behind it: an offer with changes is
// written and the dialog asks its query again; one without opens the
// Settings screen on the model to choose.
#include "app/settings/save_setting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "tests/settings/settings_support.h"
#include "tests/support/file_io.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;

// Opens a find dialog with "zebra" typed, over a config.toml that sets max_results, and keeps the
// far ends of the find link's channels. A save can so be judged by the file, the running settings
// and the status line, and also by the requests the dialog sends afterwards.
class SaveSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [tx, rx] = make_channel<FindWorkerRequest>();
    requests = std::move(rx);
    auto link = std::make_unique<FindLink>(std::move(tx));
    // Has to come before the next line, which hands the link over to the jobs and leaves the local
    // pointer empty.
    results = link->open();
    f.app.jobs().add(std::move(link));
    config_path = f.dir / "config" / "quendral" / "config.toml";
    fs::create_directories(config_path.parent_path());
    write_file(config_path, kConfig);
    run_action(f.app, Action::Search);
    // Typing sends requests of its own; the sent() that follows throws them away, so a test counts
    // from zero.
    f.type("zebra");
    (void)sent();
  }
  // Pumps first so that waiting requests go out, then empties the channel. A second call therefore
  // returns just what came since the first.
  std::vector<FindWorkerRequest> sent() {
    f.app.jobs().pump(f.app);
    std::vector<FindWorkerRequest> out;
    while (auto r = requests.try_recv()) out.push_back(*r);
    return out;
  }
  bool find_open() const { return f.app.screens().modal && f.app.screens().modal->as<modal::Find>() != nullptr; }

  static constexpr const char* kConfig = "# mine\n[search]\nmax_results = 50  # enough\n";
  SettingsFixture f;
  Receiver<FindWorkerRequest> requests;
  Sender<FindResultBatch> results;
  fs::path config_path;
};

TEST_F(SaveSetting, AnOfferWithoutChangesOpensTheSettingsOnItsModel) {
  // The flag of the offer picks the row: false leads to the embedding engine, true to the model
  // that answers questions.
  const std::pair<bool, const char*> cases[] = {{false, "meaning_engine"}, {true, "ask_model"}};
  for (const auto& [about_ask, row] : cases) {
    run_action(f.app, Action::Search);
    ASSERT_TRUE(find_open());
    save_setting(f.app, SettingOffer{std::nullopt, about_ask});
    ASSERT_NE(f.screen(), nullptr) << row;
    EXPECT_EQ(f.screen()->area, SettingsArea::Search) << row;
    EXPECT_NE(f.cursor_key().find(row), std::string::npos) << f.cursor_key();
    EXPECT_EQ(read_file(config_path), kConfig);
    // Closes the Settings screen so that the next round can start from a find dialog again.
    f.app.screens().modal.reset();
  }
}

TEST_F(SaveSetting, AnOfferWithChangesIsSavedInPlaceAndTheFindAsksAgain) {
  save_setting(f.app, SettingOffer{SettingChanges{{"max_results", std::uint64_t{30}}}, false});
  EXPECT_EQ(f.app.input().status_line, "Saved to " + config_path.string());
  // 50 became 30 and nothing else moved, the two spaces and the note behind it included.
  EXPECT_EQ(read_file(config_path), "# mine\n[search]\nmax_results = 30  # enough\n");
  EXPECT_EQ(f.app.looks().config.search.max_results, 30u);
  ASSERT_TRUE(find_open());
  const std::vector<FindWorkerRequest> again = sent();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].find.query, "zebra");
  EXPECT_TRUE(sent().empty()) << "asked once";

  // A second save: its text alone stands on the status line.
  save_setting(f.app, SettingOffer{SettingChanges{{"max_results", std::uint64_t{40}}}, true});
  EXPECT_EQ(f.app.input().status_line, "Saved to " + config_path.string());
  EXPECT_EQ(read_file(config_path), "# mine\n[search]\nmax_results = 40  # enough\n");
}

TEST_F(SaveSetting, ARefusedChangeLeavesTheFileAndTheRunningSettings) {
  save_setting(f.app, SettingOffer{SettingChanges{{"no_such_setting", true}}, false});
  EXPECT_EQ(f.app.input().status_line, "Unknown setting no_such_setting");
  EXPECT_EQ(read_file(config_path), kConfig);
  // Nothing was saved, so the dialog has no reason to ask its query again.
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace quendral::testing
