// The Settings screen as the user reaches it: opened on an area, a place or
// a setting; moved through with the keys; closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "app/commands/dispatch.h"
#include "app/shell/input_line.h"
#include "core/config/action.h"
#include "app/settings/setting_choices.h"
#include "core/config/theme.h"
#include "core/i18n/language_table.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

using testing::SettingsFixture;

// The key of the first selectable row after the row whose key is `after`.
std::string first_row_after(const std::vector<SettingsRow>& rows, const std::string& after) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (settings_row_key(rows[i]) == after)
      for (std::size_t j = i + 1; j < rows.size(); ++j)
        if (rows[j].selectable()) return settings_row_key(rows[j]);
  return "(none after " + after + ")";
}

TEST(SettingsLanding, AreasPlacesAndSettingsLandOnTheirRows) {
  struct Case {
    const char* target;
    SettingsArea area;
    const char* under_heading;  // the cursor is on the first row under it; empty: the named row itself
    const char* row;
  } cases[] = {
      {"disk", SettingsArea::Privacy, "head:disk", ""},
      {"models", SettingsArea::Search, "head:models", ""},
      {"preview_tools", SettingsArea::Previews, "head:preview_tools", ""},
      {"chess_engines", SettingsArea::Previews, "head:chess_engines", ""},
      {"check_updates", SettingsArea::Privacy, "", "check_updates"},
      {"font_size", SettingsArea::Looks, "", "font_size"},
      {"chess_engine_time", SettingsArea::Previews, "", "chess_engine_time"},
      {"keys", SettingsArea::Keys, "", "keys"},
      {"Keys", SettingsArea::Overview, "", "go:search"},
      {"", SettingsArea::Overview, "", "go:search"},
      {"no such place", SettingsArea::Overview, "", "go:search"},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    open_settings_screen(f.app, c.target);
    ASSERT_TRUE(f.screen()) << c.target;
    EXPECT_EQ(f.screen()->area, c.area) << c.target;
    const std::string expected = *c.under_heading ? first_row_after(f.rows(), c.under_heading) : c.row;
    EXPECT_EQ(f.cursor_key(), expected) << c.target;
  }
}

TEST(SettingsLanding, EnteringPreviewsListsTheEnginesAndPrivacyMeasuresTheDisk) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  EXPECT_TRUE(f.bodies.empty());
  EXPECT_TRUE(f.screen()->engines.empty());
  open_settings_screen(f.app, "previews");
  EXPECT_EQ(f.screen()->engines.size(), 10u);
  EXPECT_EQ(f.bodies.size(), 1u);  // the description of the preview tools
  open_settings_screen(f.app, "privacy");
  EXPECT_EQ(f.bodies.size(), 2u);  // the disk measure
}

TEST(SettingsKeys, MoveChangeAreasFindAndClose) {
  SettingsFixture f;
  open_settings_screen(f.app, "looks");
  EXPECT_EQ(f.cursor_key(), "language");
  f.press("Down");
  EXPECT_EQ(f.cursor_key(), "glyphs");
  f.press("Down");  // over the "Terminal app" heading
  EXPECT_EQ(f.cursor_key(), "tui_theme");
  f.press("End");
  EXPECT_EQ(f.cursor_key(), "line_height");
  f.press("Home");
  EXPECT_EQ(f.cursor_key(), "language");
  f.press("PageDown");
  EXPECT_EQ(f.cursor_key(), "line_height");
  f.press("PageUp");
  EXPECT_EQ(f.cursor_key(), "language");

  f.press("Tab");
  EXPECT_EQ(f.screen()->area, SettingsArea::Behaviour);
  f.press("Right");
  EXPECT_EQ(f.screen()->area, SettingsArea::Keys);
  f.press("Shift+Tab");
  EXPECT_EQ(f.screen()->area, SettingsArea::Behaviour);
  f.press("Left");
  f.press("Left");
  EXPECT_EQ(f.screen()->area, SettingsArea::Previews);
  open_settings_screen(f.app, "overview");
  f.press("Left");
  EXPECT_EQ(f.screen()->area, SettingsArea::Privacy);  // wraps round
  f.press("Right");
  EXPECT_EQ(f.screen()->area, SettingsArea::Overview);

  // "/" finds a setting; Enter lands on its row; Esc only closes the finder.
  f.type("/");
  ASSERT_TRUE(std::holds_alternative<edit::Finding>(f.screen()->edit));
  f.type("row height");
  f.press("Enter");
  EXPECT_EQ(f.screen()->area, SettingsArea::Looks);
  EXPECT_EQ(f.cursor_key(), "line_height");
  f.type("/zzz");
  f.press("Esc");
  ASSERT_TRUE(f.screen());
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));
  f.press("Esc");
  EXPECT_FALSE(f.app.screens().modal);
}

// How far apart two colours are on their most different channel; colours
// of the terminal's own (named, indexed, its default) are apart when unequal.
int colour_gap(const term::Color& a, const term::Color& b) {
  if (a.kind != term::Color::Kind::Rgb || b.kind != term::Color::Kind::Rgb) return a == b ? 0 : 255;
  return std::max({std::abs(a.a - b.a), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Every theme shows which row the cursor is on: the row's background,
// lit and not, differs as clearly as the panels' cursor does.
TEST(SettingsLooks, TheRowUnderTheCursorStandsOutInEveryTheme) {
  for (const ThemePreset& preset : theme_presets()) {
    SCOPED_TRACE(std::string(preset.name));
    SettingsFixture f;
    f.app.looks().theme = preset.build();
    open_settings_screen(f.app, "behaviour");
    const term::Buffer lit = f.draw(110, 36);
    f.press("Down");
    const term::Buffer moved = f.draw(110, 36);
    // The first line that changed is the row the cursor left.
    int gap = -1;
    for (std::uint16_t y = 0; y < lit.area().height && gap < 0; ++y) {
      if (testing::buffer_row(lit, y) != testing::buffer_row(moved, y)) continue;
      for (std::uint16_t x = 0; x < lit.area().width; ++x)
        if (!(lit.at(x, y).bg == moved.at(x, y).bg)) gap = std::max(gap, colour_gap(lit.at(x, y).bg, moved.at(x, y).bg));
    }
    EXPECT_GE(gap, 32) << testing::buffer_text(lit);
  }
}

// The language picker offers only the languages this build shows its
// screens in, and names the others as not available.
TEST(SettingsKeys, TheLanguagePickerOffersOnlyTheLanguagesOfThisBuild) {
  SettingsFixture f;
  f.start_with_config("");
  open_settings_screen(f.app, "language");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
  const std::vector<Choice> choices = *setting_choices("language", f.app.looks().config);
  std::set<std::string> landed;
  for (int i = 0; i < 40; ++i) {
    const std::string& value = choices.at(std::get<edit::Picking>(f.screen()->edit).index).value;
    EXPECT_TRUE(value == "auto" || language_in_build(value)) << value;
    landed.insert(value);
    f.press("Down");
  }
  EXPECT_TRUE(landed.count("en-GB"));
  if (!language_in_build("de")) {
    EXPECT_FALSE(landed.count("de"));
    EXPECT_NE(choices.back().label.find("Not available in this build: "), std::string::npos);
    EXPECT_NE(choices.back().label.find("Deutsch"), std::string::npos);
  }

  f.press("End");
  f.press("Enter");
  EXPECT_TRUE(language_in_build(f.app.looks().config.language)) << f.app.looks().config.language;
}

TEST(SettingsKeys, ARowWhoseActionIsNotBuiltSaysSoAndWritesNothing) {
  SettingsFixture f;
  // A build without the search set-up.
  f.app.looks().actions.set(Feature::SearchSetup, false);
  open_settings_screen(f.app, "overview");
  f.cursor_on("setup");
  f.press("Enter");
  ASSERT_TRUE(f.screen()->message);
  EXPECT_TRUE(f.screen()->message->ends_with("is not available in this build yet")) << *f.screen()->message;
  EXPECT_TRUE(f.screen()->message_is_error);
  f.press("Down");
  EXPECT_FALSE(f.screen()->message);  // the next key clears it
  f.press("Up");
  f.type(" ");
  EXPECT_TRUE(f.screen()->message);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "config"));
}

TEST(SettingsKeys, TheSettingsActionOpensTheScreenOnTheOverview) {
  SettingsFixture f;
  ASSERT_TRUE(f.app.looks().actions.available(Action::Settings));
  run_action(f.app, Action::Settings);
  ASSERT_TRUE(f.screen());
  EXPECT_EQ(f.screen()->area, SettingsArea::Overview);
}

}  // namespace
}  // namespace quendral
