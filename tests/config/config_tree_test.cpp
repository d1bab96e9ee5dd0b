/*
 * Checks the two forms a Config can be turned into: config_to_value builds a nested tree that
 * follows the sections, and config_as_value_map builds a flat map with one entry per row of
 * NAMED_SETTINGS. Each test fills a Config by hand or parses it from TOML text, converts it and
 * compares the members with SettingValues of the expected kind. The two forms treat an unset
 * optional differently: the tree keeps the member as null, the flat map gives an empty text.
 */
#include "core/i18n/render.h"
#include "core/config/config_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/config/config_loader.h"
#include "core/config/named_settings.h"

namespace quendral {
namespace {

// Keeps the map's own iteration order, so comparing the result with an alphabetical list checks
// the order as well as the names.
std::vector<std::string> member_names(const SettingValue& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map.as_map()) out.push_back(k);
  return out;
}

TEST(ConfigTree, TopLevelHoldsOneMemberPerFieldAndNothingOfTheLoading) {
  Config config = default_config();
  // Both loading fields are filled, so their absence from the tree shows that they are left out
  // even when they hold something.
  config.unknown_actions = {"fly"};
  config.problems = {{Message::as_is("bad"), 3}};
  SettingValue tree = config_to_value(config);
  EXPECT_EQ(member_names(tree),
            (std::vector<std::string>{"archive", "bom_viewer", "check_updates", "chess", "confirm_delete",
                                      "editor", "folder_sizes", "git", "glyph_set", "glyphs", "gui", "hints",
                                      "keys", "language", "preview", "provenance_viewer", "right_click", "search",
                                      "show_hidden", "theme", "themes", "user_menu", "viewer"}));
  // An unset optional is a member with a null value, which is not the same as a missing member,
  // where find gives nullptr.
  EXPECT_TRUE(tree.find("glyph_set")->is_null());
  EXPECT_TRUE(tree.find("user_menu")->is_null());
  EXPECT_TRUE(tree.find("editor")->is_null());
  // A field added to a section changes its count. For chess, 16 is 15 plain settings plus the
  // engines table.
  EXPECT_EQ(member_names(*tree.find("search")).size(), 30u);
  EXPECT_EQ(member_names(*tree.find("preview")).size(), 11u);
  EXPECT_EQ(member_names(*tree.find("chess")).size(), 16u);
}

TEST(ConfigTree, SectionValuesKeepTheirKinds) {
  Config config = parse_config_text(
      "editor = \"vim\"\n"
      "glyph_set = { branch = \"b\" }\n"
      "[search]\ntext_roots = [\"/a\", \"/b\"]\n"
      "[gui]\nfont_size = 13.5\n"
      "[chess]\nengine_time = 250\n"
      "[chess.engines.sf]\nThreads = 4\nBias = -2\nSkill = 1.5\nPonder = true\nList = [1, \"x\"]\n");
  // The message is evaluated only when the assertion fails, so problems[0] is not read while the
  // list is empty.
  ASSERT_TRUE(config.problems.empty()) << render(config.problems[0].message);
  SettingValue tree = config_to_value(config);
  EXPECT_EQ(*tree.find("editor"), SettingValue("vim"));
  EXPECT_EQ(*tree.find("glyph_set")->find("branch"), SettingValue("b"));
  // The text sets only branch; ahead shows that the other glyphs of a partial glyph_set are filled
  // in.
  EXPECT_EQ(*tree.find("glyph_set")->find("ahead"), SettingValue("\u2191"));
  EXPECT_EQ(*tree.find("search")->find("text_roots"), SettingValue(SettingValue::List{"/a", "/b"}));
  EXPECT_EQ(*tree.find("search")->find("max_results"), SettingValue(std::uint64_t{10000}));
  EXPECT_EQ(*tree.find("gui")->find("font_size"), SettingValue(13.5));
  EXPECT_EQ(*tree.find("chess")->find("engine_time"), SettingValue(std::uint64_t{250}));
  const SettingValue& sf = *tree.find("chess")->find("engines")->find("sf");
  // Integers of zero or more are expected as std::uint64_t and negative ones as std::int64_t, also
  // inside lists, as with the 1 in List.
  EXPECT_EQ(*sf.find("Threads"), SettingValue(std::uint64_t{4}));
  EXPECT_EQ(*sf.find("Bias"), SettingValue(std::int64_t{-2}));
  EXPECT_EQ(*sf.find("Skill"), SettingValue(1.5));
  EXPECT_EQ(*sf.find("Ponder"), SettingValue(true));
  EXPECT_EQ(*sf.find("List"), SettingValue(SettingValue::List{std::uint64_t{1}, "x"}));
  ASSERT_TRUE(tree.find("keys")->find("quit"));
  EXPECT_TRUE(tree.find("keys")->find("quit")->is_list());
}

TEST(ConfigTree, ThemesAndStylesLeaveOutWhatIsNotSet) {
  Config config = default_config();
  Theme plain;
  plain.crt = false;
  plain.panel = Style{"#fff", "", false};
  // A style with nothing set still gives a member, an empty map, so the number of roles stays the
  // same for every theme.
  plain.border = Style{"", "", false};
  plain.header = Style{"", "#000", true};
  config.themes["mine"] = plain;
  Theme crt;
  crt.crt = true;
  config.themes["glow"] = crt;
  SettingValue tree = config_to_value(config);
  const SettingValue& mine = *tree.find("themes")->find("mine");
  EXPECT_EQ(mine.as_map().size(), 32u);  // look and 31 roles
  EXPECT_EQ(mine.find("crt"), nullptr);
  EXPECT_EQ(*mine.find("panel"), SettingValue(SettingValue::Map{{"fg", "#fff"}}));
  EXPECT_EQ(*mine.find("border"), SettingValue(SettingValue::Map{}));
  EXPECT_EQ(*mine.find("header"), SettingValue(SettingValue::Map{{"bg", "#000"}, {"bold", true}}));
  EXPECT_EQ(*tree.find("themes")->find("glow")->find("crt"), SettingValue(true));
}

TEST(ConfigTree, UserMenuEntriesCarryWhenOnlyWithACondition) {
  Config config = default_config();
  config.user_menu = std::vector<UserCommand>{{"a", "All", "ls", false, std::nullopt},
                                              {"g", "Log", "git log", true, UserCommandWhen::git}};
  SettingValue tree = config_to_value(config);
  const SettingValue::List& menu = tree.find("user_menu")->as_list();
  ASSERT_EQ(menu.size(), 2u);
  // Comparing the whole map also proves that there is no "when" member, neither null nor empty.
  EXPECT_EQ(menu[0], SettingValue(SettingValue::Map{{"key", "a"}, {"label", "All"}, {"command", "ls"}, {"wait", false}}));
  EXPECT_EQ(*menu[1].find("when"), SettingValue("git"));
}

TEST(ConfigAsValueMap, HoldsEveryNamedSettingAndNeverNull) {
  // The bare Config{} has not been through default_config, yet it must give the same full set of
  // names without a null.
  for (const Config& config : {default_config(), Config{}}) {
    SettingValue::Map values = config_as_value_map(config);
    // The loop below goes from the rows to the map, so only this count can catch an extra entry.
    ASSERT_EQ(values.size(), 78u);
    for (const NamedSetting& row : NAMED_SETTINGS) {
      auto it = values.find(std::string(row.name));
      ASSERT_NE(it, values.end()) << row.name;
      EXPECT_FALSE(it->second.is_null()) << row.name;
    }
  }
}

TEST(ConfigAsValueMap, FollowsEachRowsKeyPath) {
  Config config = default_config();
  config.theme = "amber";
  config.gui.theme = "paper";
  config.search.text_roots = {"/home/me"};
  config.preview.images["latex"] = "tex:2";
  SettingValue::Map values = config_as_value_map(config);
  // The flat name "theme" belongs to the gui section; the top-level theme goes by "tui_theme".
  EXPECT_EQ(values["tui_theme"], SettingValue("amber"));
  EXPECT_EQ(values["theme"], SettingValue("paper"));
  EXPECT_EQ(values["editor"], SettingValue(""));
  EXPECT_EQ(values["latex_image"], SettingValue("tex:2"));
  EXPECT_EQ(values["font_size"], SettingValue(13.0));
  EXPECT_EQ(values["text_roots"], SettingValue(SettingValue::List{"/home/me"}));
  EXPECT_EQ(values["max_results"], SettingValue(std::uint64_t{10000}));
  EXPECT_EQ(values["disk_images"], SettingValue(false));

  // What has no usable value becomes an empty text: a map entry that is gone, and floats that are
  // not finite.
  config.preview.images.erase("latex");
  config.gui.font_size = std::numeric_limits<float>::quiet_NaN();
  config.gui.line_height = std::numeric_limits<float>::infinity();
  values = config_as_value_map(config);
  EXPECT_EQ(values["latex_image"], SettingValue(""));
  EXPECT_EQ(values["font_size"], SettingValue(""));
  EXPECT_EQ(values["line_height"], SettingValue(""));
}

TEST(ConfigAsValueMap, AFolderNameThatIsNotUtf8CostsOnlyItsOwnBytes) {
  Config config = default_config();
  // 0xE9 opens a three-byte UTF-8 sequence, but the text ends there, so that one byte becomes one
  // U+FFFD. 0xFF and 0xFE cannot occur in UTF-8 and are replaced one by one, while the x after
  // them stays.
  config.search.names_only = {"/srv/caf\xE9", "/ok"};
  config.search.text_roots = {"/data/\xFF\xFEx"};
  SettingValue::Map values = config_as_value_map(config);
  EXPECT_EQ(values["names_only"], SettingValue(SettingValue::List{"/srv/caf\uFFFD", "/ok"}));
  EXPECT_EQ(values["text_roots"], SettingValue(SettingValue::List{"/data/\uFFFD\uFFFDx"}));
  EXPECT_EQ(values["hints"], SettingValue(true));
  EXPECT_EQ(values["max_results"], SettingValue(std::uint64_t{10000}));
}

}  // namespace
}  // namespace quendral
