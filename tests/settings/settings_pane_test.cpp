// The Settings screen drawn into a cell buffer: the smallest size it draws
// at, the area column, the hint panel, cut news, and the cursor kept on its
// setting while the rows change under it.

#include <gtest/gtest.h>

#include "app/shell/looks.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

using testing::buffer_row;
using testing::buffer_text;
using testing::SettingsFixture;

// The line of the rule under the rows ("┴" below the separator).
std::optional<std::uint16_t> rule_line(const term::Buffer& buffer) {
  for (std::uint16_t y = 0; y < buffer.area().height; ++y)
    if (buffer_row(buffer, y).find("\u2534") != std::string::npos) return y;
  return std::nullopt;
}

TEST(SettingsPane, TooSmallAnInnerAreaShowsOnlyTheTitledBlock) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  for (auto [width, height] : {std::pair<std::uint16_t, std::uint16_t>{31, 20}, {80, 7}}) {
    const term::Buffer buffer = f.draw(width, height);
    const std::string text = buffer_text(buffer);
    EXPECT_NE(buffer_row(buffer, 0).find("Settings"), std::string::npos) << text;
    EXPECT_EQ(text.find("Overview"), std::string::npos) << text;
    EXPECT_EQ(text.find("\u2502"), std::string::npos) << text;
  }
  const term::Buffer fits = f.draw(32, 8);  // 30 by 6 inside
  EXPECT_NE(buffer_text(fits).find("\u2534"), std::string::npos) << buffer_text(fits);
}

TEST(SettingsPane, TheAreaColumnTakesAtMostAThirdAndCutsItsLabels) {
  SettingsFixture f;
  open_settings_screen(f.app, "privacy");
  const term::Buffer buffer = f.draw(44, 30);  // 42 inside: a third is 14
  // Inside the border: " Privacy and up…" in 16 columns, then the separator.
  const std::string privacy = buffer_row(buffer, 7);
  EXPECT_TRUE(privacy.starts_with("\u2551 Privacy and up\u2026\u2502")) << privacy;
  const std::string overview = buffer_row(buffer, 1);
  EXPECT_TRUE(overview.starts_with("\u2551 Overview       \u2502")) << overview;

  const term::Buffer wide = f.draw(120, 30);
  EXPECT_NE(buffer_row(wide, 7).find(" Privacy and updates \u2502"), std::string::npos) << buffer_row(wide, 7);
}

// The overview's summary rows name their area as the area column does: the
// longest label whole, a blank after it, then the summary.
TEST(SettingsPane, ASummaryRowShowsItsAreaWholeBeforeItsText) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  const term::Buffer buffer = f.draw(160, 30);
  const std::string text = buffer_text(buffer);
  EXPECT_EQ(text.find("Privacy and updat\u2026"), std::string::npos) << text;
  bool found = false;
  for (std::uint16_t y = 1; y < 8; ++y) {
    const std::string row = buffer_row(buffer, y);
    const std::size_t bar = row.find("\u2502");
    if (bar == std::string::npos || row.find(" Privacy and updates ", bar) == std::string::npos) continue;
    found = true;
  }
  EXPECT_TRUE(found) << text;
}

TEST(SettingsPane, AOneLineHintTakesTwoLinesAboveTheKeyLine) {
  SettingsFixture f;
  open_settings_screen(f.app, "keys");
  const term::Buffer buffer = f.draw(140, 30);
  const std::optional<std::uint16_t> rule = rule_line(buffer);
  ASSERT_TRUE(rule) << buffer_text(buffer);
  EXPECT_NE(buffer_row(buffer, *rule + 1).find("Keys are changed in config.toml under [keys]"), std::string::npos);
  EXPECT_EQ(buffer_row(buffer, *rule + 2).find_first_not_of(" \u2551"), std::string::npos);
  EXPECT_NE(buffer_row(buffer, *rule + 3).find("\u2191\u2193 move \u00b7 Space choose \u00b7 Enter change"),
            std::string::npos);
  EXPECT_EQ(*rule + 4, 29);  // the bottom border follows
}

TEST(SettingsPane, ALongNewsEntryIsCutAndSaysHowToReadAllOfIt) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  std::string news;
  for (int i = 0; i < 80; ++i) news += "word" + std::to_string(i) + " ";
  f.screen()->news = {{"9.9.9", news, ""}};
  f.press("End");
  ASSERT_EQ(f.cursor_key(), "news:9.9.9");
  const term::Buffer buffer = f.draw(60, 16);  // the panel may take 16 - 2 - 5 = 9 lines
  const std::optional<std::uint16_t> rule = rule_line(buffer);
  ASSERT_TRUE(rule) << buffer_text(buffer);
  std::string panel;
  for (std::uint16_t y = *rule + 1; y < 14; ++y) panel += buffer_row(buffer, y) + "\n";
  EXPECT_NE(panel.find("\u2026"), std::string::npos) << panel;
  EXPECT_NE(panel.find("Enter shows all of it in the viewer."), std::string::npos) << panel;
  EXPECT_EQ(panel.find("word79"), std::string::npos) << panel;

  f.screen()->news = {{"9.9.9", "Short news.", ""}};
  const term::Buffer short_news = f.draw(60, 16);
  EXPECT_EQ(buffer_text(short_news).find("Enter shows all of it"), std::string::npos);
}

TEST(SettingsPane, TheCursorStaysOnItsSettingWhenAStatusLineAppearsAbove) {
  SettingsFixture f;
  open_settings_screen(f.app, "search_archives");
  f.draw(120, 40);
  const std::size_t before = f.screen()->cursor;
  f.app.looks().config.search.tika = true;  // Tika's status line joins the ones above
  f.draw(120, 40);
  EXPECT_EQ(f.cursor_key(), "search_archives");
  EXPECT_EQ(f.screen()->cursor, before + 1);

  // A move since the last frame is taken as it stands: drawing does not move it back.
  f.press("Down");
  f.app.looks().config.search.tika = false;
  f.draw(120, 40);
  EXPECT_EQ(f.cursor_key(), "search_history");
}

TEST(SettingsPane, FindingShowsMatchesOrSaysNoneMatches) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  f.type("/");
  std::string text = buffer_text(f.draw(100, 24));
  EXPECT_NE(text.find("/ "), std::string::npos);
  EXPECT_EQ(text.find("No setting matches."), std::string::npos);
  f.type("zzz");
  text = buffer_text(f.draw(100, 24));
  EXPECT_NE(text.find("/ zzz"), std::string::npos) << text;
  EXPECT_NE(text.find("No setting matches."), std::string::npos) << text;
  f.press("Backspace");
  f.press("Backspace");
  f.press("Backspace");
  f.type("row height");
  text = buffer_text(f.draw(100, 24));
  EXPECT_NE(text.find("Row height \u00b7 Looks"), std::string::npos) << text;
}

TEST(SettingsPane, DrawingEveryAreaStartsNothingAndWritesNothing) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  for (int area = 0; area < 7; ++area) {
    f.run_all();  // what landing started
    for (int frame = 0; frame < 3; ++frame) f.draw(120, 40);
    EXPECT_TRUE(f.bodies.empty()) << area;
    f.press("Tab");
  }
  EXPECT_FALSE(std::filesystem::exists(f.dir / "config"));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "data"));
}

}  // namespace
}  // namespace quendral
