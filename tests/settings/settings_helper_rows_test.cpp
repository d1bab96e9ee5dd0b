// The rows of Settings that show other parts of the program as they are:
// the status lines and reading programs from the search helper's last
// answer, the downloaded models (walked again only when what the helper
// has loaded changes), and the notices under What's new. A helper whose
// answer is already in the client's cache stands in for the real one.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/config/search_config.h"
#include "core/helper/helper_client.h"
#include "core/i18n/size_text.h"
#include "core/platform/state_file.h"
#include "core/tools/install_line_memo.h"
#include "app/shell/panels.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

using testing::buffer_text;
using testing::SettingsFixture;

// A helper client whose last answer was `status`, `age` ago; it never
// reaches a helper of its own.
helper::SharedHelperClient answered(const SettingsFixture& f, const helper::Status& status,
                                    std::chrono::milliseconds age = std::chrono::milliseconds(0)) {
  auto client = helper::make_helper_client(default_search_config(), f.dir / "helper", [](unsigned) {},
                                           [] { return false; });
  std::lock_guard hold(client->status_lock);
  client->status_cache = helper::CachedStatus{status, std::chrono::steady_clock::now() - age};
  return client;
}

std::filesystem::path models_folder(const SettingsFixture& f) { return f.dir / "cache" / "quendral" / "models"; }

void put_model(const SettingsFixture& f, const std::string& name, std::size_t bytes) {
  std::filesystem::create_directories(models_folder(f) / name);
  testing::write_file(models_folder(f) / name / "weights.bin", std::string(bytes, 'w'));
}

std::vector<std::string> keys_of(const std::vector<SettingsRow>& rows) {
  std::vector<std::string> out;
  for (const SettingsRow& row : rows) out.push_back(settings_row_key(row));
  return out;
}

bool has_key(const std::vector<SettingsRow>& rows, const std::string& key) {
  for (const SettingsRow& row : rows)
    if (settings_row_key(row) == key) return true;
  return false;
}

TEST(SettingsHelperRows, StatusLinesAndReadingProgramsComeFromTheHelpersLastAnswer) {
  SettingsFixture f;
  helper::Status status;
  status.state = NameIndexState::ready;
  status.len = 4321;
  status.tools = {{"tesseract", true}, {"gs", false}};
  f.app.session().helper = answered(f, status);
  open_settings_screen(f.app, "models");
  const std::string text = buffer_text(f.draw(140, 70));
  EXPECT_NE(text.find("Files on this machine: 4"), std::string::npos) << text;
  EXPECT_NE(text.find("321"), std::string::npos) << text;
  EXPECT_NE(text.find("Programs that read more kinds of files"), std::string::npos) << text;
  EXPECT_NE(text.find("\u2713 tesseract"), std::string::npos) << text;
  EXPECT_NE(text.find("\u2717 Ghostscript"), std::string::npos) << text;

  // The missing one offers its install line, or says it is not installed;
  // Space copies a known line and runs nothing.
  const std::optional<std::string> line = cached_preview_tool_lookup("gs");
  f.cursor_on("tool:gs");
  const SettingsRow gs = f.rows()[f.screen()->cursor];
  EXPECT_EQ(gs.value, line.value_or("not installed"));
  f.press("Space");
  if (line)
    EXPECT_EQ(f.screen()->message, "Copied: " + *line);
  else
    EXPECT_FALSE(f.screen()->message);

  // The reading programs sit between the models and the background switch.
  const std::vector<std::string> keys = keys_of(f.rows());
  const auto at = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
  EXPECT_LT(at("head:models"), at("head:tools"));
  EXPECT_LT(at("tool:gs"), at("head:background"));
}

TEST(SettingsHelperRows, WithoutReadingProgramsTheBackgroundFollowsTheModels) {
  SettingsFixture f;
  open_settings_screen(f.app, "models");
  const std::vector<SettingsRow> rows = f.rows();
  EXPECT_FALSE(has_key(rows, "head:tools"));
  const std::vector<std::string> keys = keys_of(rows);
  const auto models = std::find(keys.begin(), keys.end(), "head:models");
  ASSERT_NE(models, keys.end());
  ASSERT_LT(models + 2, keys.end());
  EXPECT_EQ(models[1], "info:No built-in model is downloaded.");
  EXPECT_EQ(models[2], "head:background");
}

TEST(SettingsHelperRows, DrawingReadsAStaleStatusAsItIsAndAKeyAsksAgain) {
  SettingsFixture f;
  helper::Status status;
  status.len = 12;
  f.app.session().helper = answered(f, status);
  open_settings_screen(f.app, "models");
  EXPECT_TRUE(f.bodies.empty());  // the answer was fresh
  {
    std::lock_guard hold(f.app.session().helper->status_lock);
    f.app.session().helper->status_cache->at -= std::chrono::seconds(10);
  }
  for (int frame = 0; frame < 3; ++frame) {
    const std::string text = buffer_text(f.draw(140, 70));
    EXPECT_NE(text.find("Still counting the files on this machine: 12 so far"), std::string::npos) << text;
  }
  EXPECT_TRUE(f.bodies.empty());
  f.press("Down");
  EXPECT_EQ(f.bodies.size(), 1u);  // one refresh, on a job
  f.press("Down");
  EXPECT_EQ(f.bodies.size(), 1u);  // and no second while it runs
}

TEST(SettingsHelperRows, ModelsAreWalkedAgainOnlyWhenTheHelpersLoadedModelsChange) {
  SettingsFixture f;
  put_model(f, "stray", 3000);
  helper::Status status;
  f.app.session().helper = answered(f, status);
  open_settings_screen(f.app, "models");
  std::vector<SettingsRow> rows = f.rows();
  ASSERT_TRUE(has_key(rows, "model:stray")) << ::testing::PrintToString(keys_of(rows));
  // Not in use: the button deletes it with the others not in use.
  EXPECT_TRUE(has_key(rows, "unused"));
  const std::string text = buffer_text(f.draw(140, 70));
  EXPECT_NE(text.find("[ Delete all not in use ("), std::string::npos) << text;
  EXPECT_NE(text.find(" stray "), std::string::npos) << text;

  // A folder that appears meanwhile is not seen while the helper's state
  // stays the same: the folders are not walked on every frame.
  put_model(f, "second", 10);
  f.draw(140, 70);
  f.press("Down");
  EXPECT_FALSE(has_key(f.rows(), "model:second"));

  // Once the helper reports another loaded model, the list is walked again.
  status.chat_loaded = helper::ChatLoaded{"qwen3-4b", true};
  f.app.session().helper = answered(f, status);
  f.draw(140, 70);
  EXPECT_TRUE(has_key(f.rows(), "model:second"));

  // The snapshot survives other areas: the Overview leaves it alone.
  f.press("Shift+Tab");
  f.draw(140, 70);
  EXPECT_TRUE(f.screen()->models);

  // Enter on a model shows its folder in the active panel and closes.
  f.press("Tab");
  f.cursor_on("model:stray");
  f.press("Enter");
  EXPECT_EQ(f.screen(), nullptr);
  EXPECT_EQ(f.app.panels().active_panel().path, models_folder(f) / "stray");
}

TEST(SettingsHelperRows, ModelsAreDeletedOnAJobAndTheListIsWalkedAgain) {
  SettingsFixture f;
  put_model(f, "stray", 3000);
  put_model(f, "other", 1000);
  open_settings_screen(f.app, "models");
  f.bodies.clear();

  // Delete on one row: its folder goes, on a job, the other stays.
  f.cursor_on("model:stray");
  f.press("Delete");
  ASSERT_EQ(f.bodies.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(models_folder(f) / "stray"));  // nothing removed on the run loop
  f.run_all();
  EXPECT_FALSE(std::filesystem::exists(models_folder(f) / "stray"));
  EXPECT_TRUE(f.screen()->message && f.screen()->message->starts_with("Deleted ")) << f.screen()->message.value_or("");
  EXPECT_FALSE(f.screen()->message_is_error);
  EXPECT_FALSE(has_key(f.rows(), "model:stray"));
  EXPECT_TRUE(has_key(f.rows(), "model:other"));

  // The button deletes every model not in use, and then none is left.
  std::uint64_t other_size = 0;
  for (const SettingsRow& row : f.rows())
    if (settings_row_key(row) == "model:other") other_size = row.size;
  EXPECT_GE(other_size, 1000u);
  f.cursor_on("unused");
  f.press("Enter");
  f.run_all();
  EXPECT_EQ(f.screen()->message.value_or(""),
            "Deleted 1 not in use: " + format_size_with_units(other_size) + " freed.");
  EXPECT_FALSE(std::filesystem::exists(models_folder(f) / "other"));
  EXPECT_TRUE(has_key(f.rows(), "info:No built-in model is downloaded."));
  EXPECT_FALSE(has_key(f.rows(), "unused"));
}

TEST(SettingsHelperRows, ANoticeIsListedAndDismissedByItsId) {
  SettingsFixture f;
  AppState state = default_app_state();
  state.migrated = {"hidden \u2192 show_hidden"};
  ASSERT_TRUE(write_app_state(state));
  open_settings_screen(f.app, "overview");
  std::string text = buffer_text(f.draw(140, 50));
  EXPECT_NE(text.find("show_hidden"), std::string::npos) << text;
  f.cursor_on("notice:migrated-2");
  f.press("Enter");
  EXPECT_FALSE(has_key(f.rows(), "notice:migrated-2"));
  const AppState kept = read_app_state();
  EXPECT_NE(std::find(kept.notices_dismissed.begin(), kept.notices_dismissed.end(), "migrated-2"),
            kept.notices_dismissed.end());

  // Opened again, the dismissed notice stays away.
  open_settings_screen(f.app, "overview");
  EXPECT_FALSE(has_key(f.rows(), "notice:migrated-2"));
}

}  // namespace
}  // namespace quendral
