/*
 * Checks how a theme comes into being and is found again: colour texts are judged, palettes become
 * themes, built-in presets join the user's own in a name-keyed map, and config values are read
 * into themes and styles. A default-built Theme equals the "nc" preset, and many tests lean on
 * that: they start from Theme{}, change what the input gives and compare whole objects. Reader
 * tests build their value trees in memory, so no config text is parsed here. Failed reads are
 * checked down to the wording, the dotted key path, the place in the source and the catalog key of
 * the message.
 */
#include "core/config/theme.h"

#include <gtest/gtest.h>

#include "core/i18n/tr.h"

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "core/config/color.h"

namespace quendral {
namespace {

using V = ReaderValue;
// These three shorten nested input trees. Tables take a vector of entries, not a map, so a test
// controls the order of the keys and can even give one key twice.
V str(std::string s) { return V::string(std::move(s)); }
V tbl(std::vector<ReaderEntry> e) { return V::table(std::move(e)); }
V arr(std::vector<V> items) { return V::array(std::move(items)); }

// Looks a preset up by its exact name and builds it anew. An unknown name marks the test as failed
// but still returns a usable theme, which equals "nc", so the caller runs on and may report
// further mismatches.
Theme preset(std::string_view name) {
  for (const auto& p : theme_presets())
    if (p.name == name) return p.build();
  // ADD_FAILURE is used because the fatal FAIL() contains a bare return and would not compile in a
  // function that returns a value.
  ADD_FAILURE() << "no preset " << name;
  return Theme{};
}

// ---- colours ---------------------------------------------------------------

TEST(ColourRgb, ReadsHexAndTheEighteenNames) {
  struct Case {
    std::string_view text;
    // Holds nullopt where the text must be refused.
    std::optional<Rgb> rgb;
  };
  // Names match whatever their case, and spaces, hyphens and underscores make no difference. Hex
  // needs "#" and exactly six digits, so the three-digit and eight-digit forms are refused. The
  // names follow the sixteen-colour palette, where "yellow" is the brownish aa5500, and both
  // spellings of grey work for the plain and the dark one, but "lightgray" is no name.
  const Case cases[] = {
      {"#ff5555", Rgb{0xff, 0x55, 0x55}},
      {"#FF55aA", Rgb{0xff, 0x55, 0xaa}},
      {"#000000", Rgb{0, 0, 0}},
      {"Light-Red", Rgb{0xff, 0x55, 0x55}},
      {"light_red", Rgb{0xff, 0x55, 0x55}},
      {"LIGHT RED", Rgb{0xff, 0x55, 0x55}},
      {"yellow", Rgb{0xaa, 0x55, 0x00}},
      {"white", Rgb{0xff, 0xff, 0xff}},
      {"grey", Rgb{0xaa, 0xaa, 0xaa}},
      {"Dark Gray", Rgb{0x55, 0x55, 0x55}},
      {"darkgrey", Rgb{0x55, 0x55, 0x55}},
      {"lightcyan", Rgb{0x55, 0xff, 0xff}},
      // not colours
      {"#fff", std::nullopt},
      {"#ff55zz", std::nullopt},
      {"#ff555500", std::nullopt},
      {"#", std::nullopt},
      {"#red", std::nullopt},
      {"", std::nullopt},
      {"silver", std::nullopt},
      {"lightgray", std::nullopt},
      {"reset", std::nullopt},
      {"42", std::nullopt},
      {" ff5555", std::nullopt},
  };
  // The quotes around the text keep the empty case and the one with a leading space readable in a
  // failure.
  for (const auto& c : cases) EXPECT_EQ(colour_rgb(c.text), c.rgb) << '"' << c.text << '"';
}

// The numbers below come from weights that add up to 100: 127 * 100 = 12700 and 128 * 100 = 12800.
// White would give 255 * 100 = 25500, so half is 12750 and the two greys lie just on either side
// of it.
TEST(ColourRgb, DarknessIsWeightedBrightnessBelowHalf) {
  EXPECT_TRUE(is_dark_colour({0x7f, 0x7f, 0x7f}));   // 12700
  EXPECT_FALSE(is_dark_colour({0x80, 0x80, 0x80}));  // 12800
  EXPECT_TRUE(is_dark_colour({0, 0, 0xff}));         // blue weighs little
  // Full blue and full green have the same plain average, 255 / 3 = 85, so only a weighted sum can
  // call one dark and the other bright.
  EXPECT_FALSE(is_dark_colour({0, 0xff, 0}));
}

// ---- the palette builder ---------------------------------------------------

ThemePalette palette_with_background(std::string_view look, std::string_view background) {
  // The background is the first colour slot, and the other fifteen get distinct marker texts. They
  // are not real colours, but they show in a result which slot a role was filled from.
  ThemePalette p{look, background, "#s2", "#s3", "#s4", "#s5", "#s6", "#s7", "#s8",
                 "#s9", "#s10", "#s11", "#s12", "#s13", "#s14", "#s15", "#s16"};
  return p;
}

// The builder decides on bold by reading the background as a colour and testing its darkness. A
// text that can't be read as a colour counts as not dark, so the accent stays plain.
TEST(ThemeFromColourTable, AccentIsBoldOnADarkMainBackground) {
  struct Case {
    std::string_view background;
    bool bold;
  };
  // The first two cases sit on the two sides of the brightness limit. "#fff", "silver" and the
  // empty text are unreadable, while "Dark Gray" is 85 in each channel, 85 * 100 = 8500, and so
  // dark.
  const Case cases[] = {
      {"#7f7f7f", true}, {"#808080", false}, {"#fff", false},     {"silver", false},
      {"", false},       {"Dark Gray", true}, {"dark_grey", true}, {"#020805", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_theme_from_colour_table(palette_with_background("x", c.background)).accent.bold, c.bold)
        << c.background;
}

TEST(ThemeFromColourTable, CrtOnlyForTheExactLookCrtAndTextsKeptAsWritten) {
  Theme t = build_theme_from_colour_table(palette_with_background("crt", "#ABCDEF"));
  EXPECT_TRUE(t.crt);
  EXPECT_EQ(t.look, "crt");
  // The panel takes its text colour from slot 4 and lies on the main background.
  EXPECT_EQ(t.panel, (Style{"#s4", "#ABCDEF", false}));  // no case folding
  // A search hit has no background of its own: the empty text is kept as such and not replaced by
  // the palette's background.
  EXPECT_EQ(t.search_hit, (Style{"#s16", "", true}));
  // The accent is inverted: the main background becomes its text colour, on top of slot 7.
  EXPECT_EQ(t.accent.fg, "#ABCDEF");
  EXPECT_EQ(t.accent.bg, "#s7");

  // Near misses, a trailing space among them, must not switch the crt flag on, yet the look keeps
  // the text as it was given.
  for (std::string_view look : {"CRT", "crt ", "Crt", ""}) {
    Theme u = build_theme_from_colour_table(palette_with_background(look, "#000000"));
    EXPECT_FALSE(u.crt) << '"' << look << '"';
    EXPECT_EQ(u.look, look);
  }
}

// ---- the presets -----------------------------------------------------------

TEST(ThemePresets, NamesGroupsAndLooksInOrder) {
  struct Row {
    std::string_view name, group, look;
  };
  // The order is part of what is checked, since the loop compares by index: a new preset needs its
  // row at the same position. A look need not match the preset's name, as "os2" uses "win95" and
  // "atarist" uses "gem".
  const Row rows[] = {
      {"cyber", "theme.group.quendral", "crt"},      {"dark", "theme.group.quendral", "modern"},
      {"light", "theme.group.quendral", "modern"},   {"midnight", "theme.group.quendral", "modern"},
      {"nord", "theme.group.quendral", "modern"},    {"amber", "theme.group.quendral", "crt"},
      {"paper", "theme.group.quendral", "crt"},      {"nc", "theme.group.dos", "dos"},
      {"mc", "theme.group.dos", "dos"},              {"xtree", "theme.group.dos", "dos"},
      {"dosshell", "theme.group.dos", "dos"},        {"win31", "theme.group.windows", "win31"},
      {"win95", "theme.group.windows", "win95"},     {"winxp", "theme.group.windows", "winxp"},
      {"win7", "theme.group.windows", "win7"},       {"win10", "theme.group.windows", "win10"},
      {"win11", "theme.group.windows", "win11"},     {"win11-dark", "theme.group.windows", "win11"},
      {"system7", "theme.group.mac", "system7"},     {"platinum", "theme.group.mac", "platinum"},
      {"aqua", "theme.group.mac", "aqua"},           {"macos", "theme.group.mac", "macos"},
      {"macos-dark", "theme.group.mac", "macos"},    {"next", "theme.group.desktops", "next"},
      {"beos", "theme.group.desktops", "beos"},      {"os2", "theme.group.desktops", "win95"},
      {"workbench", "theme.group.desktops", "workbench"}, {"atarist", "theme.group.desktops", "gem"},
      {"c64", "theme.group.home", "crt"},            {"spectrum", "theme.group.home", "crt"},
      {"cpc", "theme.group.home", "crt"},            {"msx", "theme.group.home", "crt"},
      {"bbc", "theme.group.home", "crt"},
  };
  auto presets = theme_presets();
  // Fatal on purpose: with more presets than rows the loop would read past the end of the array.
  ASSERT_EQ(presets.size(), std::size(rows));
  auto names = theme_preset_names();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].name, rows[i].name);
    EXPECT_EQ(names[i], rows[i].name);
    EXPECT_EQ(presets[i].group, rows[i].group) << rows[i].name;
    Theme t = presets[i].build();
    EXPECT_EQ(t.look, rows[i].look) << rows[i].name;
    // Ties the flag to the look for all presets, so a theme that sets its fields by hand can't let
    // the two drift apart.
    EXPECT_EQ(t.crt, rows[i].look == "crt") << rows[i].name;
  }
  // The name goes into the key unchanged, hyphen included.
  EXPECT_EQ(theme_label_key("win11-dark"), "theme.win11-dark");
}

TEST(ThemePresets, EveryLabelAndGroupHasAnEnglishText) {
  // tr() answers the key itself when the catalog lacks it.
  auto text = [](const std::string& key) {
    // An echoed key becomes an empty string, so a missing entry fails the checks below instead of
    // passing as a non-empty text.
    std::string t = tr(key);
    return t == key ? std::string() : t;
  };
  for (const auto& p : theme_presets()) {
    EXPECT_FALSE(text(theme_label_key(p.name)).empty()) << p.name;
    EXPECT_FALSE(text(std::string(p.group)).empty()) << p.group;
  }
  EXPECT_EQ(text("theme.midnight"), "Tokyo Night");
  // The group for the user's own themes and the reader's message keys belong to no preset row
  // above, so the loop doesn't reach them and they are checked by hand.
  EXPECT_EQ(text(std::string(kOwnThemeGroup)), "Your own");
  EXPECT_EQ(text("config.must_table"), "`{key}` must be a table");
  EXPECT_EQ(text("config.must_bool"), "`{key}` must be `true` or `false`");
}

// Stricter than colour_rgb: only "#" and six lowercase digits pass, so presets keep one uniform
// spelling. The length is tested first, which keeps the loop's indexes 1 to 6 in range.
bool is_hex_colour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  return true;
}

TEST(ThemePresets, EveryRoleOfEveryPresetIsFilled) {
  for (const auto& p : theme_presets()) {
    Theme t = p.build();
    // The pairs hold pointers to the styles inside t, so t must stay alive and in place while they
    // are used.
    for (const auto& [role, style] : theme_roles(t)) {
      EXPECT_TRUE(is_hex_colour(style->fg)) << p.name << '.' << role << " fg " << style->fg;
      // The one role that must leave its background empty. It is bold too, except in "bbc".
      if (role == "search_hit") {
        EXPECT_EQ(style->bg, "") << p.name;
        EXPECT_EQ(style->bold, p.name != "bbc") << p.name;
      } else {
        EXPECT_TRUE(is_hex_colour(style->bg)) << p.name << '.' << role << " bg " << style->bg;
      }
    }
  }
}

TEST(ThemePresets, PaletteAccentBoldExactlyOnDarkBackgrounds) {
  // The presets whose accent follows the palette builder's rule. Others may choose freely:
  // "workbench" has a plain accent on a dark background.
  const std::set<std::string_view> palette = {"cyber",   "dark",       "light", "midnight", "nord",
                                              "amber",   "win31",      "win95", "winxp",    "win7",
                                              "win10",   "win11",      "win11-dark", "system7", "platinum",
                                              "aqua",    "macos",      "macos-dark", "spectrum"};
  const std::set<std::string_view> dark = {"cyber", "dark",       "midnight",   "nord",
                                           "amber", "win11-dark", "macos-dark", "spectrum"};
  // Comparing for equality checks both directions: the dark presets must be bold and the remaining
  // ones, such as "light", must not be.
  for (auto name : palette) EXPECT_EQ(preset(name).accent.bold, dark.count(name) == 1) << name;
}

TEST(ThemePresets, RolesMatchThePublishedColours) {
  struct Case {
    std::string_view theme, role;
    Style style;
  };
  // Styles are given as text colour, background and bold. Only roles that could easily go wrong
  // are picked, such as the inverted accent of "cyber", whose two colours are those of its panel
  // swapped.
  const Case cases[] = {
      // palette presets
      {"cyber", "panel", {"#33ff66", "#020805", false}},
      {"cyber", "accent", {"#020805", "#33ff66", true}},
      {"cyber", "search_hit", {"#ffb000", "", true}},
      {"light", "accent", {"#ffffff", "#0969da", false}},
      {"win95", "cursor", {"#ffffff", "#000080", false}},
      {"spectrum", "marked_cursor", {"#ffff00", "#0000d7", true}},
      {"macos-dark", "dialog_border", {"#0a84ff", "#323232", false}},
      {"nord", "git_branch", {"#b48ead", "#2e3440", true}},
      {"win11-dark", "keybar_label", {"#ffffff", "#2b2b2b", false}},
      // "nc", given in full
      {"nc", "header", {"#ffff55", "#0000aa", true}},
      {"nc", "keybar_num", {"#ffffff", "#000000", false}},
      {"nc", "git_deleted", {"#aa0000", "#0000aa", false}},
      {"nc", "search_hit", {"#ffff55", "", true}},
      {"nc", "accent", {"#ffff55", "#0000aa", false}},
      {"nc", "tab_active", {"#000000", "#00aaaa", false}},
      // fixed colours: listed roles and roles from the slot mapping
      {"mc", "directory", {"#ffffff", "#0000aa", true}},
      {"mc", "panel", {"#aaaaaa", "#0000aa", false}},
      {"mc", "git_renamed", {"#55ffff", "#0000aa", false}},
      {"mc", "accent", {"#000000", "#00aaaa", true}},
      {"xtree", "git_deleted", {"#ffffff", "#aa0000", false}},
      {"xtree", "git_conflict", {"#ffffff", "#aa0000", true}},
      {"xtree", "keybar_num", {"#0000aa", "#aaaaaa", true}},
      {"dosshell", "executable", {"#000000", "#aaaaaa", true}},
      {"paper", "marked", {"#ffffff", "#1e1e23", true}},
      {"paper", "cursor", {"#ffffff", "#3a3a40", false}},
      {"workbench", "accent", {"#000000", "#ff8800", false}},  // dark background, yet not bold
      {"workbench", "border", {"#ffffff", "#0055aa", false}},
      {"c64", "accent", {"#2e2c9b", "#b3b0f3", true}},
      {"c64", "cursor", {"#2e2c9b", "#b3b0f3", false}},
      {"os2", "marked_cursor", {"#ffff00", "#000080", true}},
      {"bbc", "search_hit", {"#ffff00", "", false}},
      {"bbc", "tab", {"#ff00ff", "#000000", false}},
      {"bbc", "git_conflict", {"#ff0000", "#000000", false}},
      {"msx", "accent", {"#2424ff", "#49dbff", true}},
  };
  for (const auto& c : cases) {
    Theme t = preset(c.theme);
    // The result points into t, which therefore needs a name of its own; a temporary would be gone
    // before the comparison.
    const Style* s = theme_role(t, c.role);
    // Stops before the dereference below when a role name in the table is misspelt.
    ASSERT_NE(s, nullptr) << c.role;
    EXPECT_EQ(*s, c.style) << c.theme << '.' << c.role;
  }
}

TEST(ThemePresets, NcIsTheDefaultTheme) {
  // Three sources must agree: the preset table, the direct builder and the default member values
  // of Theme. Changing a colour in just one of them breaks this test, and the fallback and reader
  // tests rely on it.
  EXPECT_EQ(preset("nc"), Theme{});
  EXPECT_EQ(theme_preset_nc(), Theme{});
  EXPECT_EQ(theme_preset_nc().look, "dos");
  EXPECT_FALSE(theme_preset_nc().crt);
}

TEST(ThemeRoles, ThirtyOneNamedRolesInFieldOrder) {
  Theme t;
  auto roles = theme_roles(t);
  // Guards the fixed indexes below, which are meaningless when a role was added or removed.
  ASSERT_EQ(roles.size(), 31u);
  EXPECT_EQ(roles.front().first, "panel");
  EXPECT_EQ(roles.back().first, "preview");
  EXPECT_EQ(roles[9].first, "marked_cursor");
  // Compares addresses, not values: the list must lead to the fields of this very theme and not to
  // copies.
  EXPECT_EQ(roles[9].second, &t.marked_cursor);
  EXPECT_EQ(roles[25].first, "search_hit");
  EXPECT_EQ(theme_role(t, "tab_active"), &t.tab_active);
  EXPECT_EQ(theme_role(t, "Panel"), nullptr);
  // A field of the theme, but not a style, so it can't be reached as a role.
  EXPECT_EQ(theme_role(t, "look"), nullptr);
}

// ---- the theme map and the theme in use ------------------------------------

TEST(ThemeMap, PresetsFillOnlyNamesTheUserDidNotTake) {
  ThemeMap empty;
  add_preset_themes(empty);
  // One entry for each preset row.
  ASSERT_EQ(empty.size(), 33u);
  EXPECT_EQ(empty.begin()->first, "amber");  // ordered by name, not by table
  EXPECT_EQ(empty.at("cyber"), preset("cyber"));
  // The presets are built once and copied: a changed copy changes no later one.
  empty.at("cyber").look = "dos";
  ThemeMap later;
  add_preset_themes(later);
  EXPECT_EQ(later.at("cyber"), preset("cyber"));

  Theme mine;  // an "nc" copy with one role changed
  mine.panel = Style{"#ffffff", "", false};
  ThemeMap themes{{"cyber", mine}, {"Cyber", Theme{}}};
  add_preset_themes(themes);
  // 33 presets and "Cyber", which differs in case and so is a key of its own. The taken "cyber"
  // adds nothing.
  EXPECT_EQ(themes.size(), 34u);
  EXPECT_EQ(themes.at("cyber"), mine);
  // The user's theme isn't merged with the preset of the same name, whose look would be "crt".
  EXPECT_EQ(themes.at("cyber").look, "dos");
}

TEST(ThemeMap, ThemeForNameIsExactAndFallsBackToNc) {
  ThemeMap themes;
  add_preset_themes(themes);
  EXPECT_EQ(theme_for_name(themes, "cyber"), preset("cyber"));
  // Differs from "cyber" in case alone, and that is enough to end at the fallback.
  EXPECT_EQ(theme_for_name(themes, "Cyber"), Theme{});
  EXPECT_EQ(theme_for_name(themes, "no such theme"), Theme{});
  EXPECT_EQ(theme_for_name(themes, ""), Theme{});

  // Shows that "nc" plays two parts: as a name it finds the user's entry, but as the fallback it
  // means the built-in theme.
  Theme own_nc;
  own_nc.look = "mine";
  ThemeMap with_own_nc{{"nc", own_nc}};
  EXPECT_EQ(theme_for_name(with_own_nc, "nc"), own_nc);
  EXPECT_EQ(theme_for_name(with_own_nc, "elsewhere"), Theme{});  // the built-in one, not the file's
}

// ---- reading themes and styles ---------------------------------------------

TEST(ReadTheme, FieldsNotGivenComeFromNc) {
  auto r = read_theme(tbl({{"panel", tbl({{"fg", str("#ffffff")}})}}));
  ASSERT_TRUE(r) << r.problem().text();
  // Starts as "nc", so the comparison also proves that the roles not given were left alone. The
  // panel background ends up empty rather than keeping that of "nc".
  Theme expected;
  expected.panel = Style{"#ffffff", "", false};  // a role given is taken whole
  EXPECT_EQ(*r, expected);

  auto empty = read_theme(tbl({}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Theme{});
}

TEST(ReadTheme, KeysAreExactAndUnknownOnesPassedOver) {
  // Unknown keys may hold values of whatever kind, at the top level and inside a role ("shade").
  // Colour texts aren't checked here, so "not a colour" is kept.
  auto r = read_theme(tbl({
      {"Panel", tbl({{"fg", str("#111111")}})},
      {"panel ", V::integer("7")},
      {"colours", arr({V::floating("1.5")})},
      {"look", str("win95")},
      {"crt", V::boolean(true)},
      {"accent", tbl({{"bold", V::boolean(true)}, {"shade", V::integer("3")}, {"fg", str("not a colour")}})},
  }));
  ASSERT_TRUE(r) << r.problem().text();
  Theme expected;
  expected.look = "win95";
  // The flag is taken as given and not derived from the look, unlike in the palette builder, where
  // only "crt" sets it.
  expected.crt = true;
  expected.accent = Style{"not a colour", "", true};
  EXPECT_EQ(*r, expected);
}

TEST(ReadTheme, ArrayForms) {
  // An array gives the fields by position: text colour, background, bold.
  auto style = read_style(arr({str("#ffffff"), str("#000000"), V::boolean(true)}));
  ASSERT_TRUE(style);
  EXPECT_EQ(*style, (Style{"#ffffff", "#000000", true}));

  // Missing trailing elements take their defaults: no background and not bold.
  auto short_style = read_style(arr({str("#ffffff")}));
  ASSERT_TRUE(short_style);
  EXPECT_EQ(*short_style, (Style{"#ffffff", "", false}));

  auto long_style = read_style(arr({str("a"), str("b"), V::boolean(false), V::integer("9")}));
  ASSERT_TRUE(long_style);  // elements after the third are not read
  EXPECT_EQ(*long_style, (Style{"a", "b", false}));

  // For a theme the positions are look, crt and then the roles, starting with the panel.
  auto theme = read_theme(arr({str("aqua"), V::boolean(true)}));
  ASSERT_TRUE(theme);
  Theme expected;
  expected.look = "aqua";
  expected.crt = true;
  EXPECT_EQ(*theme, expected);

  // The forms nest: the third element is the panel, itself given as an array, and the border after
  // it falls back to "nc".
  auto positional = read_theme(arr({str("x"), V::boolean(false), arr({str("#123456")})}));
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->panel, (Style{"#123456", "", false}));
  EXPECT_EQ(positional->border, Theme{}.border);
}

TEST(ReadTheme, ProblemsNameTheExpectationAndTheKeyPath) {
  struct Case {
    std::string what;
    V value;
    std::string text;
    std::string key;
    std::string catalog_key;
  };
  // The catalog key follows from what was expected: a struct gives must_table, a string must_text
  // and a boolean must_bool. Array elements add nothing to the path, so the bad element in
  // "hidden" is reported under the role alone. With two faults the one written first wins: crt is
  // reported before look, although look is the first field of a theme.
  const Case cases[] = {
      {"role as text", tbl({{"panel", str("#ff0000")}}), "invalid type: string, expected struct Style", "panel",
       "config.must_table"},
      {"number as fg", tbl({{"panel", tbl({{"fg", V::integer("5")}})}}), "invalid type: integer, expected a string",
       "panel.fg", "config.must_text"},
      {"text as bold", tbl({{"cursor", tbl({{"bold", str("yes")}})}}), "invalid type: string, expected a boolean",
       "cursor.bold", "config.must_bool"},
      {"number as crt", tbl({{"crt", V::integer("1")}}), "invalid type: integer, expected a boolean", "crt",
       "config.must_bool"},
      {"table as look", tbl({{"look", tbl({})}}), "invalid type: map, expected a string", "look", "config.must_text"},
      {"date-time as role", tbl({{"accent", V::date_time("1979-05-27")}}),
       "invalid type: datetime, expected struct Style", "accent", "config.must_table"},
      {"date-time as theme", V::date_time("1979-05-27"), "invalid type: datetime, expected struct Theme", "",
       "config.must_table"},
      {"number in a role array", tbl({{"hidden", arr({V::integer("5")})}}),
       "invalid type: integer, expected a string", "hidden", "config.must_text"},
      {"first problem wins", tbl({{"crt", V::integer("1")}, {"look", V::integer("2")}}),
       "invalid type: integer, expected a boolean", "crt", "config.must_bool"},
  };
  for (const auto& c : cases) {
    auto r = read_theme(c.value);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.problem().text(), c.text) << c.what;
    EXPECT_EQ(r.problem().dotted_key(), c.key) << c.what;
    Message m = r.problem().message();
    EXPECT_EQ(m.key, c.catalog_key) << c.what;
    // The argument must be there even when the path is empty, as for a whole theme of the wrong
    // type.
    ASSERT_NE(m.arg("key"), nullptr);
    EXPECT_EQ(*m.arg("key"), c.key) << c.what;
  }
}

TEST(ReadTheme, DuplicateFieldIsAPlainProblem) {
  // Neither value wins silently: the second "fg" is refused although both are valid texts.
  auto r = read_style(tbl({{"fg", str("#000000")}, {"fg", str("#ffffff")}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.problem().text(), "duplicate field `fg`");
  Message m = r.problem().message();
  // There is no wrong type to describe, so the general key is used and the problem's text travels
  // along as the argument "why".
  EXPECT_EQ(m.key, "config.wrong");
  EXPECT_EQ(*m.arg("why"), "duplicate field `fg`");
}

TEST(ReadTheme, ProblemKeepsThePlaceOfTheOffendingValue) {
  // The value's own place when known, else that of the nearest key's value.
  auto placed = read_theme(tbl({{"panel", tbl({{"fg", V::integer("5").at({40, 41})}}).at({30, 50})}}));
  ASSERT_FALSE(placed);
  // The number's own span wins over the wider one of the table around it, 30 to 50.
  EXPECT_EQ(placed.problem().span, (ValueSpan{40, 41}));

  auto unplaced = read_theme(tbl({{"panel", tbl({{"fg", V::integer("5")}}).at({30, 50})}}));
  ASSERT_FALSE(unplaced);
  // The number carries no span, so the panel table's is reported.
  EXPECT_EQ(unplaced.problem().span, (ValueSpan{30, 50}));
}

TEST(ReadTheme, SkippedValuesStillRefuseNumbersNoReaderCouldHold) {
  struct Case {
    V value;
    std::string problem;  // empty: skipped silently
  };
  // Integers may run from -2^127 to 2^128 - 1, and the cases sit on both limits and one step
  // beyond. The hex case is a 1 with 32 zero digits, 32 * 4 = 128 bits, thus 2^128. 1e400 is
  // beyond the largest double, about 1.8e308, while a written "-inf" is a legal value and no
  // overflow.
  const Case cases[] = {
      {V::integer("340282366920938463463374607431768211455"), ""},  // 2^128 - 1
      {V::integer("-170141183460469231731687303715884105728"), ""},  // -2^127
      {V::integer("340282366920938463463374607431768211456"), "integer number overflowed"},
      {V::integer("-170141183460469231731687303715884105729"), "integer number overflowed"},
      {V::integer("0x1_0000_0000_0000_0000_0000_0000_0000_0000"), "integer number overflowed"},
      {V::integer("0xffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff"), ""},
      {V::floating("1e308"), ""},
      {V::floating("-inf"), ""},
      {V::floating("1e400"), "floating-point number overflowed"},
      {arr({str("a"), tbl({{"deep", V::floating("-1e400")}})}), "floating-point number overflowed"},
  };
  for (const auto& c : cases) {
    // "colours" is no field of a theme, so its value is dropped, but it is still walked to its
    // depth, as the nested "deep" case shows.
    auto r = read_theme(tbl({{"colours", c.value}, {"look", str("x")}}));
    if (c.problem.empty()) {
      EXPECT_TRUE(r) << c.value.text;
      continue;
    }
    ASSERT_FALSE(r) << c.value.text;
    EXPECT_EQ(r.problem().text(), c.problem);
    EXPECT_EQ(r.problem().message().key, "config.wrong");
  }
  // A 1 with 40 zeros is 10^40, above 2^128 or about 3.4 * 10^38. Unknown keys inside a role get
  // the same check.
  auto in_role = read_style(tbl({{"shade", V::integer("1" + std::string(40, '0'))}}));
  ASSERT_FALSE(in_role);
  EXPECT_EQ(in_role.problem().text(), "integer number overflowed");
}

TEST(ReadThemeMap, NamesTheThemeAndNeedsATable) {
  auto ok = read_theme_map(tbl({{"mine", tbl({{"look", str("next")}})}, {"Cyber", tbl({})}}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 2u);
  EXPECT_EQ(ok->at("mine").look, "next");
  EXPECT_EQ(ok->at("Cyber"), Theme{});

  // The wrong value sits three levels down, and the map reader contributes the theme's name to the
  // path.
  auto bad = read_theme_map(tbl({{"mine", tbl({{"panel", tbl({{"fg", V::integer("5")}})}})}}));
  ASSERT_FALSE(bad);
  // The caller reading the top-level table adds `themes` in front.
  ReaderProblem p = std::move(bad).problem().under("themes", V{});
  EXPECT_EQ(p.dotted_key(), "themes.mine.panel.fg");
  EXPECT_EQ(p.message(), Message("config.must_text", {{"key", "themes.mine.panel.fg"}}));

  // Even an empty array is refused: the positional form is open to a theme or a style, but not to
  // the map, whose entries need names.
  for (const V& v : {str("nc"), arr({}), V::integer("1")}) {
    auto r = read_theme_map(v);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.problem().expected, "a map");
    EXPECT_EQ(r.problem().message().key, "config.must_table");
  }
}

}  // namespace
}  // namespace quendral
