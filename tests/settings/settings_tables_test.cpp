// The pure parts of the Settings screen: cursor moves, number and progress
// texts, editor kinds, choice lists and the list of chess engines.

#include <gtest/gtest.h>

#include <fstream>

#include "app/settings/chess_engines.h"
#include "app/settings/setting_choices.h"
#include "app/settings/setting_editors.h"
#include "app/settings/settings_lines.h"
#include "app/settings/settings_screen.h"
#include "core/config/config.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// The other fields keep their defaults; the kind is enough to tell a heading from a row the cursor
// may stand on.
SettingsRow row_of(RowKind kind) {
  SettingsRow row;
  row.kind = kind;
  return row;
}

// H a b H c d: two groups under their headings.
std::vector<SettingsRow> two_groups() {
  using K = RowKind;
  // Headings are at 0 and 3, rows at 1, 2, 4 and 5; the numbers in the cursor test are these
  // indices.
  return {row_of(K::Heading), row_of(K::Line), row_of(K::Line), row_of(K::Heading), row_of(K::Line), row_of(K::Line)};
}

// The result is a row, not a heading, as long as there is one. Step 0 just settles the cursor:
// from heading 0 it goes to 1. A cursor past the end is first brought back to the last row, so 9
// with step -1 gives 4, not 5. Long steps stop at the first or last row.
TEST(SettingsCursor, MovesOverHeadingsAndStaysWithinTheRows) {
  struct Case {
    const char* what;
    std::size_t from;
    long step;
    std::size_t to;
  } cases[] = {
      {"down from a row", 1, 1, 2},
      {"down from the last row of a group goes over the heading", 2, 1, 4},
      {"down from a heading: the next group's first row", 3, 1, 4},
      {"up from a heading: the row above it", 3, -1, 2},
      {"home", 0, 0, 1},
      {"end", 5, 0, 5},
      {"past the end, down: the last row", 9, 1, 5},
      {"past the end, end: the last row", 9, 0, 5},
      {"past the end, up: the one before the last", 9, -1, 4},
      {"page down stops on the last row", 2, 10, 5},
      {"page up stops on the first row", 4, -10, 1},
  };
  const std::vector<SettingsRow> rows = two_groups();
  for (const Case& c : cases) EXPECT_EQ(move_cursor(rows, c.from, c.step), c.to) << c.what;

  // With headings alone, or no rows at all, there is nothing to stand on and the answer is 0. For
  // the empty list that is not a valid index, so a caller must still check it against the size.
  const std::vector<SettingsRow> headings{row_of(RowKind::Heading), row_of(RowKind::Heading)};
  for (long step : {-10L, -1L, 0L, 1L, 10L}) {
    EXPECT_EQ(move_cursor(headings, 1, step), 0u);
    EXPECT_EQ(move_cursor({}, 3, step), 0u);
  }
}

TEST(SettingsNumbers, TextsOfNumbersAndProgress) {
  // At most two decimals, without trailing zeros or an exponent. 0.125 lies exactly halfway and
  // goes up to 0.13, where printf's usual rounding to even would give 0.12.
  struct Case {
    double number;
    const char* text;
  } numbers[] = {{1.5, "1.5"}, {2, "2"}, {0.125, "0.13"}, {13.25, "13.25"}, {20971520.0 / 1048576, "20"},
                 {1.9, "1.9"}, {1e10, "10000000000"}};
  for (const Case& c : numbers) EXPECT_EQ(setting_number_text(c.number), c.text) << c.number;

  const std::string full = "\u2588", light = "\u2591";
  // Builds the expected bar of ten cells, the filled ones first.
  auto bar = [&](int cells) {
    std::string out;
    for (int i = 0; i < 10; ++i) out += i < cells ? full : light;
    return out;
  };
  // Both figures round down: 99.9 % gives 9 cells and 99 %, so a full bar means that the work is
  // done.
  EXPECT_EQ(progress_text(999, 1000), " " + bar(9) + " 99 %");
  // A total of zero counts as finished and must not lead to a division by zero.
  EXPECT_EQ(progress_text(0, 0), " " + bar(10) + " 100 %");
  EXPECT_EQ(progress_text(1000, 1000), " " + bar(10) + " 100 %");
  // More done than the total is held at 100 %.
  EXPECT_EQ(progress_text(2000, 1000), " " + bar(10) + " 100 %");
  EXPECT_EQ(progress_text(0, 7), " " + bar(0) + " 0 %");
}

TEST(SettingsEditors, KindsFollowTheNameTablesBeforeTheValue) {
  const Config config = default_config();
  EXPECT_TRUE(std::holds_alternative<editor_kind::Text>(setting_editor_kind("editor", config, SettingValue(""))));
  // The value is a bool on purpose: the name decides first, so font_size stays a number with its
  // range. search_cloud below likewise keeps its fixed choices, while show_hidden, also given a
  // bool, becomes a toggle.
  const SettingEditorKind font = setting_editor_kind("font_size", config, SettingValue(true));
  ASSERT_TRUE(std::holds_alternative<editor_kind::Number>(font));
  EXPECT_EQ(std::get<editor_kind::Number>(font).min, 9);
  EXPECT_EQ(std::get<editor_kind::Number>(font).max, 28);
  // The setting is stored in bytes and edited in units of 1048576, so a stored 20971520 is shown
  // as 20.
  const SettingEditorKind size = setting_editor_kind("text_max_size", config, SettingValue(std::uint64_t{1}));
  EXPECT_EQ(std::get<editor_kind::Number>(size).scale, 1048576);
  EXPECT_TRUE(std::holds_alternative<editor_kind::FixedChoices>(setting_editor_kind("search_cloud", config, SettingValue(true))));
  EXPECT_TRUE(std::holds_alternative<editor_kind::Toggle>(setting_editor_kind("show_hidden", config, SettingValue(true))));
  EXPECT_TRUE(std::holds_alternative<editor_kind::List>(
      setting_editor_kind("text_roots", config, SettingValue(SettingValue::List{}))));
  EXPECT_TRUE(std::holds_alternative<editor_kind::Choices>(setting_editor_kind("glyphs", config, SettingValue("nerd"))));

  int numbers = 0;
  // Adds 1 for each named setting that has a range. A range under a misspelt name is not counted,
  // and a new one has to raise the 13 below.
  for (const NamedSetting& def : NAMED_SETTINGS) numbers += number_range(def.name).has_value();
  EXPECT_EQ(numbers, 13);  // every range names a setting of the table
}

TEST(SettingsEditors, ValueTextsAndTickBoxes) {
  const Config config = default_config();
  // search_cloud is a text setting shown as a tick box: "all" ticks it, while other values, even a
  // bool true, leave it empty. A number such as font_size has no box at all, whatever its value.
  EXPECT_EQ(setting_tick_state("search_cloud", SettingValue("all")), TickState::on);
  EXPECT_EQ(setting_tick_state("search_cloud", SettingValue("local-only")), TickState::off);
  EXPECT_EQ(setting_tick_state("search_cloud", SettingValue(true)), TickState::off);
  EXPECT_EQ(setting_tick_state("font_size", SettingValue(true)), TickState::none);
  EXPECT_EQ(setting_tick_state("show_hidden", SettingValue(true)), TickState::on);
  // What an empty list means depends on the setting, so each name has its own words for it.
  EXPECT_EQ(setting_value_text("text_roots", config, SettingValue(SettingValue::List{})), "Your home folder");
  EXPECT_EQ(setting_value_text("name_exclude", config, SettingValue(SettingValue::List{})), "None");
  EXPECT_EQ(setting_value_text("text_max_size", config, SettingValue(std::uint64_t{20971520})), "20");
  EXPECT_EQ(setting_value_text("editor", config, SettingValue("")), "$EDITOR");
  EXPECT_EQ(setting_value_text("glyphs", config, SettingValue("ascii")), "Plain characters (ASCII)");
}

TEST(SettingsChoices, ThemesAreGroupedAndAUserThemeNamedLikeABuiltInOneIsListedOnce) {
  Config config = default_config();
  // Counts by value, not by label, since the value is what gets written to the setting.
  auto count = [](const std::vector<Choice>& list, std::string_view value) {
    return std::count_if(list.begin(), list.end(), [&](const Choice& c) { return c.value == value; });
  };
  const std::vector<Choice> builtin = *setting_choices("theme", config);
  EXPECT_EQ(builtin.front().value, kHeadChoice);
  EXPECT_EQ(builtin.back().value, "bbc");
  // The default configuration has no themes of the user, so the heading for them must not appear
  // over an empty group.
  for (const Choice& c : builtin) EXPECT_NE(c.label, "Your own");

  // nord has the name of a built-in theme and zebra is new. The heading directly above zebra at
  // the end shows that nord was not listed a second time under it.
  config.themes["nord"] = Theme{};
  config.themes["zebra"] = Theme{};
  const std::vector<Choice> own = *setting_choices("tui_theme", config);
  EXPECT_EQ(count(own, "nord"), 1);
  // Without this the unsigned size() - 2 below could wrap round and read outside the list.
  ASSERT_GE(own.size(), 2u);
  EXPECT_EQ(own[own.size() - 2].label, "Your own");
  EXPECT_EQ(own.back().value, "zebra");

  // These settings have no list to pick from. The result is then empty, so it must be checked
  // before it is dereferenced, unless the name is known to have one.
  EXPECT_FALSE(setting_choices("editor", config));
  EXPECT_FALSE(setting_choices("chess_book", config));
}

TEST(SettingsChoices, ThePickerStartsOnTheValueAndNeverOnAHeading) {
  // The indices used below: headings at 0 and 3, choices at 1, 2 and 4, and the entry for a value
  // of one's own at 5.
  const std::vector<Choice> list{{std::string(kHeadChoice), "Group"}, {"a", "A"}, {"b", "B"},
                                 {std::string(kHeadChoice), "Other group"}, {"c", "C"},
                                 {std::string(kOtherChoice), "Another…"}};
  EXPECT_EQ(initial_pick_index(list, SettingValue("b")), 2u);
  EXPECT_EQ(initial_pick_index(list, SettingValue("")), 1u);
  // A value that is not in the list starts on the entry for another value, while an empty one
  // starts on the first real choice.
  EXPECT_EQ(initial_pick_index(list, SettingValue("mine")), 5u);
  EXPECT_EQ(initial_pick_index({}, SettingValue("a")), 0u);
  EXPECT_EQ(skip_heading_choices(list, 0, -1), 1u);  // up from the first choice stays on it
  EXPECT_EQ(skip_heading_choices(list, 3, +1), 4u);
  EXPECT_EQ(skip_heading_choices(list, 3, -1), 2u);
  // An index past the end is brought back to the last entry.
  EXPECT_EQ(skip_heading_choices(list, 99, +1), 5u);
  EXPECT_EQ(choice_position(list, SettingValue(true)), std::nullopt);
}

TEST(SettingsRowLines, ALongLabelWrapsUnderItsTextNotUnderItsTickBox) {
  const std::vector<std::string> lines =
      settings_row_lines(40, 20, " [x] Look inside archives everywhere", "value");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(" [x] Look inside")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("     ")) << lines[1];
  EXPECT_NE(lines[1][5], ' ') << lines[1];
  // No value: the label takes the whole width on one line.
  EXPECT_EQ(settings_row_lines(40, 20, " [x] Look inside archives everywhere", "").size(), 1u);
}

TEST(ChessEngines, NothingConfiguredAndNothingInstalledMarksStockfishWithItsInstallLine) {
  // The lookup finds no program and nothing is configured, so the mark falls on the first entry,
  // the default engine. The tests index this list by position, so its order matters to them.
  const std::vector<EngineEntry> engines = known_engine_list("", [](std::string_view) { return std::nullopt; });
  ASSERT_EQ(engines.size(), 10u);
  for (const EngineEntry& e : engines) {
    EXPECT_EQ(e.selected, e.name == "Stockfish") << e.name;
    EXPECT_FALSE(e.found) << e.name;
  }
  EXPECT_EQ(engines[0].command, "stockfish");
  EXPECT_EQ(engines[0].install_hint, std::optional<std::string>("sudo apt install stockfish"));
  EXPECT_EQ(engines[8].page, "");  // Fruit has no page
  ASSERT_TRUE(engines[8].note);
}

TEST(ChessEngines, TheConfiguredEngineIsMarkedByProgramNameOrByPath) {
  // Finds nothing, so a path in `found` below can come from the configured value alone. The return
  // type is spelled out because a bare nullopt would not be deduced as an optional path.
  const auto none = [](std::string_view) -> std::optional<std::filesystem::path> { return std::nullopt; };
  std::vector<EngineEntry> by_name = known_engine_list("Ethereal", none);
  EXPECT_TRUE(by_name[3].selected);
  EXPECT_FALSE(by_name[0].selected);
  // Program names are compared by case. A configured name that matches no entry marks none, and
  // the mark does not fall back to Stockfish.
  by_name = known_engine_list("ETHEREAL", none);
  for (const EngineEntry& e : by_name) EXPECT_FALSE(e.selected) << e.name;

  testing::ScratchDir dir;
  const std::filesystem::path lc0 = dir / "lc0";
  // The temporary stream closes at the end of this statement, so the file is there before the list
  // is built.
  std::ofstream(lc0) << "#!/bin/sh\n";
  const std::vector<EngineEntry> by_path = known_engine_list(lc0.string(), none);
  EXPECT_TRUE(by_path[1].selected);
  EXPECT_EQ(by_path[1].found, std::optional<std::filesystem::path>(lc0));
  // The command keeps the full path, as the bare program name would not be found by the lookup.
  EXPECT_EQ(by_path[1].command, lc0.string());
  EXPECT_FALSE(by_path[0].selected);

  // Just the last extension goes. A leading dot does not start an extension, and ".." stays whole,
  // as with std::filesystem's stem().
  EXPECT_EQ(engine_path_stem("/x/stockfish-17.exe"), "stockfish-17");
  EXPECT_EQ(engine_path_stem("/x/.hidden"), ".hidden");
  EXPECT_EQ(engine_path_stem(".."), "..");

  // An installed engine is found where the lookup says.
  const std::vector<EngineEntry> installed = known_engine_list("", [](std::string_view name) {
    // Both branches need a common type, hence the explicit optional. The lookup is asked for the
    // program name; an engine it finds no longer carries an install line.
    return name == "rubichess" ? std::optional<std::filesystem::path>("/usr/games/rubichess") : std::nullopt;
  });
  EXPECT_EQ(installed[4].command, "rubichess");
  EXPECT_FALSE(installed[4].install_hint);
}

}  // namespace
}  // namespace quendral
