/*
 * Drives the first-run guide without a terminal: setting changes are written to a TOML file and
 * taken over by the running App, and keys go either straight to first_run_guide or through
 * route_dialog_key, as an open dialog gets them. The ApplyConfigChange tests pass their own path,
 * while the key tests first point the home folder at a scratch directory, so that config and state
 * files are found there. Where a choice changes a setting, both the file on disk and the App's
 * looks are compared, since the change has to reach both.
 */
#include "app/guide/first_run_guide.h"

#include "app/commands/clipboard.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "core/platform/state_file.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "app/guide/guide_screen.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"

namespace quendral {
namespace {

using testing::read_file;
using testing::write_file;

// The comments, the uneven spacing and the array without a space after its comma are there to be
// kept: a change to one value must leave them as they are.
const std::string kConfig =
    "# my settings\n"
    "theme = \"nc\"   # the blue one\n"
    "show_hidden = false\n"
    "\n"
    "[search]\n"
    "text = true  # words inside files\n"
    "name_roots = [ \"/home\",\"/srv\" ]\n";

TEST(ApplyConfigChange, ThemeChangeKeepsTheRestOfTheFile) {
  testing::ScratchDir dir;
  auto path = dir.path() / "config.toml";
  write_file(path, kConfig);
  App app;
  GuideSettingChanges changes;
  changes.insert_or_assign("tui_theme", ConfigValue::text("midnight"));
  EXPECT_EQ(apply_config_change(app, path, changes), std::nullopt);

  std::string want = kConfig;
  // Only the four characters of "nc" with its quotes are swapped, so the comment behind the value
  // and the rest of the file have to match byte for byte.
  want.replace(want.find("\"nc\""), 4, "\"midnight\"");
  EXPECT_EQ(read_file(path), want);
  EXPECT_EQ(app.looks().config.theme, "midnight");
  EXPECT_EQ(app.looks().theme, theme_for_name(app.looks().config.themes, "midnight"));
  // The line above would also hold if both sides gave the nc theme; this one rules that out.
  EXPECT_NE(app.looks().theme, theme_preset_nc());
  EXPECT_FALSE(app.looks().config.show_hidden);
}

TEST(ApplyConfigChange, SeveralChangesLandTogether) {
  testing::ScratchDir dir;
  auto path = dir.path() / "config.toml";
  write_file(path, kConfig);
  App app;
  GuideSettingChanges changes;
  changes.insert_or_assign("search_text", ConfigValue::boolean(false));
  // The file has no glyphs key yet, so this change adds one, while text already stands under
  // [search] and is changed in place with its comment kept.
  changes.insert_or_assign("glyphs", ConfigValue::text("ascii"));
  EXPECT_EQ(apply_config_change(app, path, changes), std::nullopt);
  std::string text = read_file(path);
  EXPECT_NE(text.find("text = false  # words inside files\n"), std::string::npos);
  EXPECT_NE(text.find("glyphs = \"ascii\""), std::string::npos);
  EXPECT_FALSE(app.looks().config.search.text);
  EXPECT_EQ(app.looks().glyphs, ascii_glyphs());
}

TEST(ApplyConfigChange, FileThatCannotTakeTheChangeStaysAsItWas) {
  testing::ScratchDir dir;
  auto path = dir.path() / "config.toml";
  // The [search header is never closed, so this is not valid TOML.
  const std::string broken = "theme = \"nc\"\n[search\n";
  write_file(path, broken);
  App app;
  // A copy taken before the call: on failure neither the file nor the configuration in memory may
  // have moved.
  Config before = app.looks().config;
  GuideSettingChanges changes;
  changes.insert_or_assign("tui_theme", ConfigValue::text("light"));
  auto err = apply_config_change(app, path, changes);
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->empty());
  EXPECT_EQ(read_file(path), broken);
  EXPECT_EQ(app.looks().config, before);
}

TEST(SettingKeyPath, MapsSettingsToTheirPlaceInTheFile) {
  // A path of one element is a key at the top level of the file; two elements are a table and a
  // key in it. The setting's name need not match the key, as tui_theme and theme show.
  EXPECT_EQ(setting_key_path("tui_theme"), (std::vector<std::string>{"theme"}));
  EXPECT_EQ(setting_key_path("search_meaning"), (std::vector<std::string>{"search", "meaning"}));
  EXPECT_EQ(setting_key_path("ask_model"), (std::vector<std::string>{"search", "ask_model"}));
  EXPECT_EQ(setting_key_path("check_updates"), (std::vector<std::string>{"check_updates"}));

  // Each change set holds one setting with the same value, true, so the differing answers can only
  // come from the setting's name.
  auto one = [](const char* name) {
    GuideSettingChanges c;
    c.insert_or_assign(name, ConfigValue::boolean(true));
    return settings_need_helper_restart(c);
  };
  EXPECT_TRUE(one("search_text"));
  EXPECT_TRUE(one("ebooks"));
  EXPECT_FALSE(one("ask_model"));
  EXPECT_FALSE(one("tui_theme"));
}

// Gives the new value as TOML, so text comes with its quotes. A setting that is not among the
// changes gives a marker instead, and the comparison fails with a readable message.
std::string change_text(const GuideSettingChanges& changes, const std::string& name) {
  auto it = changes.find(name);
  return it == changes.end() ? std::string("<none>") : it->second.toml();
}

TEST(GuideOptions, ThemeAndLanguageCycle) {
  App app;
  GuideState g;
  // Page 2 is the looks page; selected picks its row: 0 is the theme, 1 the language, 2 the
  // glyphs.
  g.page = 2;
  // Going on from light and back from cyber show that these two are the ends of the cycle. amber
  // also leads to cyber, so a theme outside the cycle moves to its first entry.
  struct ThemeCase {
    std::string current;
    bool backwards;
    std::string want;
  } themes[] = {{"nc", false, "\"midnight\""}, {"amber", false, "\"cyber\""}, {"cyber", true, "\"light\""},
                {"light", false, "\"cyber\""}};
  for (const auto& c : themes) {
    app.looks().config.theme = c.current;
    EXPECT_EQ(change_text(guide_option_changes(app, g, c.backwards), "tui_theme"), c.want) << c.current;
  }
  g.selected = 1;
  // The cycle starts at auto, goes on to en-GB and en-CA, and ends at en-NZ before it comes round
  // again. es and da are not in it and lead to auto.
  struct LanguageCase {
    std::string current;
    bool backwards;
    std::string want;
  } languages[] = {{"en-NZ", false, "\"auto\""}, {"auto", true, "\"en-NZ\""}, {"es", false, "\"auto\""},
                   {"en-GB", false, "\"en-CA\""},
                   // Only the languages this build shows its screens in.
                   {"auto", false, "\"en-GB\""}, {"da", false, "\"auto\""}};
  for (const auto& c : languages) {
    app.looks().config.language = c.current;
    EXPECT_EQ(change_text(guide_option_changes(app, g, c.backwards), "language"), c.want) << c.current;
  }
  g.selected = 2;
  app.looks().config.glyphs = "nerd";
  EXPECT_EQ(change_text(guide_option_changes(app, g, false), "glyphs"), "\"ascii\"");
  // A glyph_set counts before the name in glyphs: the name is still nerd, yet the next choice is
  // nerd, so ascii was taken as the current one.
  app.looks().config.glyph_set = ascii_glyphs();
  EXPECT_EQ(change_text(guide_option_changes(app, g, false), "glyphs"), "\"nerd\"");
}

// The chord of a terminal key, as the key entry makes it.
KeyChord key(term::KeyCode code, char32_t ch = 0) { return *key_chord_of(term::KeyEvent{code, ch, {}}); }

TEST(FirstRunGuideKeys, MovesBetweenPagesAndRows) {
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  env.only_home(dir.path().string());
  App app;
  GuideState g;
  // The result says whether the guide stays open. Backspace on the first page keeps it open and
  // must not take the page number below 0.
  EXPECT_TRUE(first_run_guide(app, g, key(term::KeyCode::Backspace)));
  EXPECT_EQ(g.page, 0u);
  EXPECT_TRUE(first_run_guide(app, g, key(term::KeyCode::Char, U' ')));  // nothing to change on page 0
  g.page = 3;
  // Page 3 has a single row, so Down and Up both stay on it.
  first_run_guide(app, g, key(term::KeyCode::Down));
  EXPECT_EQ(g.selected, 0u);
  first_run_guide(app, g, key(term::KeyCode::Up));
  EXPECT_EQ(g.selected, 0u);
  g.page = 1;
  // Page 1 has four rows: five presses stop at index 3 instead of wrapping to the top.
  for (int i = 0; i < 5; ++i) first_run_guide(app, g, key(term::KeyCode::Down));
  EXPECT_EQ(g.selected, 3u);
  EXPECT_TRUE(first_run_guide(app, g, key(term::KeyCode::Enter)));
  EXPECT_EQ(g.page, 2u);
  // A new page starts at its first row; index 3 kept from page 1 could lie past the rows of page
  // 2.
  EXPECT_EQ(g.selected, 0u);

  g.page = 3;
  // Enter on the last page ends the guide, and the state file then records that it was seen.
  EXPECT_FALSE(first_run_guide(app, g, key(term::KeyCode::Enter)));
  auto state = dir.path() / ".local/share/quendral/state.json";
  EXPECT_TRUE(load_app_state(state).guide_seen);
}

// The guide in the dialog slot gets the keys: they turn its pages and the
// close key ends it, instead of the keys vanishing into an unserved dialog.
TEST(FirstRunGuideKeys, DialogSlotHandsKeysToTheGuide) {
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  env.only_home(dir.path().string());
  App app;
  // F10 is bound to Quit so that the test can tell the two outcomes apart: with the guide open the
  // key closes only the guide and asks for no quit.
  app.looks().key_map[KeyChord{ChordKey::f(10)}] = Action::Quit;
  app.screens().modal.emplace(modal::FirstRunGuide{});
  // Looks the state up afresh each time, since a key may empty the dialog slot and a kept pointer
  // would then dangle.
  auto guide = [&]() -> const GuideState* {
    const auto* g = app.screens().modal ? app.screens().modal->as<modal::FirstRunGuide>() : nullptr;
    return g ? &g->guide : nullptr;
  };
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  ASSERT_TRUE(guide());
  EXPECT_EQ(guide()->page, 1u);
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Down)});
  ASSERT_TRUE(guide());
  EXPECT_EQ(guide()->selected, 1u);
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Backspace)});
  ASSERT_TRUE(guide());
  EXPECT_EQ(guide()->page, 0u);

  route_dialog_key(app, KeyChord{ChordKey::f(10)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_FALSE(app.session().quit_requested);
  EXPECT_TRUE(load_app_state(dir.path() / ".local/share/quendral/state.json").guide_seen);
}

TEST(FirstRunGuideKeys, ChoiceIsWrittenAtOnce) {
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  env.only_home(dir.path().string());
  auto config = dir.path() / ".config/quendral/config.toml";
  std::filesystem::create_directories(config.parent_path());
  write_file(config, "check_updates = true\n");
  App app;
  // Set by hand to agree with the file written above, as the guide works out the opposite value
  // from the App's configuration.
  app.looks().config.check_updates = true;
  GuideState g;
  g.page = 3;
  EXPECT_TRUE(first_run_guide(app, g, key(term::KeyCode::Right)));
  EXPECT_FALSE(g.message);
  EXPECT_EQ(read_file(config), "check_updates = false\n");
  EXPECT_FALSE(app.looks().config.check_updates);
}


// Choosing the Nerd Font's install command on the looks page puts it on the
// clipboard (the terminal's clipboard sequence on standard output) and says
// so under the page as a notice; the configuration is not touched.
TEST(FirstRunGuideKeys, NerdFontCommandGoesToTheClipboard) {
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  env.only_home(dir.path().string());
  auto config = dir.path() / ".config/quendral/config.toml";
  std::filesystem::create_directories(config.parent_path());
  write_file(config, "theme = \"nc\"\n");
  App app;
  modal::FirstRunGuide opened;
  // Debian has no package of a Nerd Font: the line a system that has one gives.
  opened.guide.nerd_font_install = "pkg install nerd-fonts";
  app.screens().modal.emplace(std::move(opened));
  auto guide = [&]() -> const GuideState* {
    const auto* g = app.screens().modal ? app.screens().modal->as<modal::FirstRunGuide>() : nullptr;
    return g ? &g->guide : nullptr;
  };
  // Two Enters lead from page 0 to page 2, and three Downs to row 3. That row exists because
  // nerd_font_install is set above; without it the page has three choices, 0 to 2.
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  for (int i = 0; i < 3; ++i) route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Down)});
  ASSERT_TRUE(guide());
  ASSERT_EQ(guide()->page, 2u);
  ASSERT_EQ(guide()->selected, 3u);

  ::testing::internal::CaptureStdout();
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Right)});
  const std::string terminal = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(terminal.find(clipboard_sequence("pkg install nerd-fonts")), std::string::npos);
  ASSERT_TRUE(guide());
  EXPECT_EQ(guide()->message, "Copied: pkg install nerd-fonts");
  EXPECT_FALSE(guide()->message_is_error);
  EXPECT_EQ(read_file(config), "theme = \"nc\"\n");
}

}  // namespace
}  // namespace quendral
