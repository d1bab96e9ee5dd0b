/*
 * Checks the table of named settings and the way a changed setting travels to config.toml. That
 * way is tested stage by stage: an edit turns a text and a set of changes into a new text, a plan
 * pairs the new text with the configuration it means, and a save puts the plan on disk or works it
 * out again if the file has changed meanwhile. Refusals are tested as closely as successes: a
 * failing change must leave the file's bytes and the running program as they were. The current
 * language and the running settings are shared by the whole process, so the tests that change them
 * use guards or a teardown.
 */
#include "core/config/named_settings.h"
#include "core/config/setting_save_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/commands/setting_change_command.h"
#include "app/program/program_hooks.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "core/config/config_loader.h"
#include "core/config/running_settings.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "tests/i18n/language_guard.h"
#include "tests/support/running_settings.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// Errors that are no message have no key, so their debug text stands in: a comparison with an
// expected key then fails and shows what really came.
std::string setting_error_key(const Error& e) { return e.kind() == ErrorKind::Message ? e.msg().key : e.debug_text(); }
std::string error_arg(const Error& e, const std::string& name) {
  for (const MessageArg& a : e.msg().args)
    if (a.name == name) return a.value;
  return "<none>";
}

// ---- the table ------------------------------------------------------------------

struct RowCase {
  // The row's place in NAMED_SETTINGS, counted from 0. A row put into the table moves the later
  // ones along, so the indexes here must move with it.
  std::size_t index;
  const char* name;
  // The keys from the top of config.toml down, joined by dots. It can't be worked out from the
  // name: "theme" is at gui.theme, while "tui_theme" has the top-level theme.
  const char* dotted;
  // The order counts, as the test compares whole vectors: drawio has disk, network, cpu, but
  // search_meaning has disk, cpu, network.
  std::vector<SettingCost> costs;
  SettingsArea area;
  const char* label;
};

// A sample across the table: its ends, each area's borders, the three-key
// path and the rows whose paths differ from their names.
const RowCase kRows[] = {
    {0, "search_text", "search.text", {SettingCost::disk, SettingCost::cpu}, SettingsArea::Search, "Words inside files"},
    {1, "search_meaning", "search.meaning", {SettingCost::disk, SettingCost::cpu, SettingCost::network},
     SettingsArea::Search, "Meaning"},
    {19, "meaning_url", "search.meaning_url", {SettingCost::leaves}, SettingsArea::Search, "Server"},
    {29, "ask_context", "search.ask_context", {}, SettingsArea::Search, "Context for a server's model (tokens)"},
    {30, "preview_prefer", "preview.prefer", {}, SettingsArea::Previews, "How previews are made"},
    {32, "latex_image", "preview.images.latex", {SettingCost::disk, SettingCost::network}, SettingsArea::Previews,
     "LaTeX image"},
    {34, "drawio", "preview.drawio", {SettingCost::disk, SettingCost::network, SettingCost::cpu},
     SettingsArea::Previews, "Export draw.io diagrams"},
    {35, "image_updates", "preview.image_updates", {SettingCost::network, SettingCost::disk}, SettingsArea::Previews,
     "Keep images up to date"},
    {39, "preview_timeout", "preview.timeout", {}, SettingsArea::Previews, "Timeout (seconds)"},
    {54, "chess_review_nodes", "chess.review_nodes", {}, SettingsArea::Previews, "Whole-game positions"},
    {55, "language", "language", {}, SettingsArea::Looks, "Language"},
    {56, "theme", "gui.theme", {}, SettingsArea::Looks, "Theme of the desktop app"},
    {57, "tui_theme", "theme", {}, SettingsArea::Looks, "Theme of the terminal app"},
    {63, "line_height", "gui.line_height", {}, SettingsArea::Looks, "Row height"},
    {64, "show_hidden", "show_hidden", {}, SettingsArea::Behaviour, "Show hidden files when Quendral starts"},
    {69, "disk_images", "archive.disk_images", {}, SettingsArea::Behaviour,
     "Open disk images, CHM and CBR like folders"},
    {72, "git_prefer_git", "git.prefer_git", {}, SettingsArea::Behaviour, "Use git where Jujutsu is too"},
    {76, "provenance_viewer", "provenance_viewer", {}, SettingsArea::Behaviour,
     "Provenance viewer on F3 (terminal app)"},
    {77, "check_updates", "check_updates", {SettingCost::network}, SettingsArea::Privacy, "Check for a new version"},
};

TEST(NamedSettings, RowsHoldTheirPathsCostsAreasAndLabels) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.name);
    const NamedSetting& row = NAMED_SETTINGS[c.index];
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.dotted_key(), c.dotted);
    EXPECT_EQ(std::vector<SettingCost>(row.costs().begin(), row.costs().end()), c.costs);
    EXPECT_EQ(row.area, c.area);
    // The label is rendered in the current language, so the expected texts hold while that
    // language gives these English words.
    EXPECT_EQ(render(setting_label(row.name)), c.label);
    // Compares addresses: the lookup must lead to the table's own row, not to an equal copy or to
    // another row of the same name.
    EXPECT_EQ(find_named_setting(c.name), &row);
  }
}

TEST(NamedSettings, EveryRowHasAUniqueNameALabelAHintAndAPathTheConfigKnows) {
  std::set<std::string_view> names;
  // One slot for each of the seven areas counted below, indexed by the enum's number. An area
  // added to the enum needs a larger array, or the count would be written past its end.
  std::size_t per_area[7] = {};
  for (const NamedSetting& row : NAMED_SETTINGS) {
    SCOPED_TRACE(std::string(row.name));
    // The second part of what insert gives is false when the name was there already, which is how
    // a duplicate shows.
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_GE(row.key_depth(), 1u);
    // A label or hint equal to its own message key is taken as one that has no text.
    EXPECT_NE(render(setting_label(row.name)), "setting." + std::string(row.name));
    EXPECT_NE(render(setting_hint(row.name)), "setting." + std::string(row.name) + ".hint");
    ++per_area[static_cast<int>(row.area)];
    // Writing a value at the row's path gives a text the full reader takes.
    Result<std::string> written = apply_setting("", {{std::string(row.name), SettingValue("x")}});
    // The text "x" goes in even where the row wants a number or a switch, since apply_setting
    // doesn't match the value's kind to the key. The assertion must be fatal because the result is
    // read on the next line.
    ASSERT_TRUE(written.ok()) << written.error().debug_text();
    // Looks for the last key of the path alone, such as "latex" for preview.images.latex, because
    // the earlier keys go into the table header.
    EXPECT_NE(written->find(std::string(row.key_path[row.key_depth() - 1])), std::string::npos);
  }
  // The areas below add up to the same number: 30 + 25 + 9 + 13 + 1 = 78. A new row raises this
  // total and the count of its area.
  EXPECT_EQ(names.size(), 78u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Overview)], 0u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Keys)], 0u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Search)], 30u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Previews)], 25u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Looks)], 9u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Behaviour)], 13u);
  EXPECT_EQ(per_area[static_cast<int>(SettingsArea::Privacy)], 1u);
  // Names are matched with their case, so a capital S finds nothing.
  EXPECT_EQ(find_named_setting("Search_text"), nullptr);
}

TEST(NamedSettings, EnumerationTexts) {
  EXPECT_EQ(render(setting_cost_label(SettingCost::leaves)), "can leave this machine");
  EXPECT_EQ(render(settings_step_label(SettingsStep::set_up)), "Set up…");
  EXPECT_EQ(render(settings_step_label(SettingsStep::resume)), "Go on");
  EXPECT_EQ(render(settings_step_label(SettingsStep::stop_transcribing)), "Let the rest go");
}

// ---- apply_setting ------------------------------------------------------------------

struct ApplyCase {
  // Also becomes the last part of the test's name, so it has to be unique and made of letters,
  // digits and underscores, as GoogleTest asks.
  const char* what;
  std::string before;
  SettingChanges changes;
  std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ApplyCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.what; }

// Both TEST_P bodies below run for each case of the one list, so a new case tests the plain edit
// and the plan together.
class ApplySettingTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplySettingTest, WritesTheValue) {
  const ApplyCase& c = GetParam();
  Result<std::string> out = apply_setting(c.before, c.changes);
  ASSERT_TRUE(out.ok()) << out.error().debug_text();
  EXPECT_EQ(*out, c.after);
}

// A save reads its configuration from the document the edit read back:
// that document holds the written text, and means what that text means when
// read afresh, whichever way the edit went (a value replaced or added, a
// table made, a key removed).
TEST_P(ApplySettingTest, ThePlanReadsTheConfigurationOfTheTextItWrites) {
  const ApplyCase& c = GetParam();
  Result<AppliedSettings> applied = apply_setting_read_back(c.before, c.changes);
  ASSERT_TRUE(applied.ok()) << applied.error().debug_text();
  EXPECT_EQ(applied->text, c.after);
  // Fatal, because the next line reads the optional.
  ASSERT_TRUE(applied->document.has_value());
  EXPECT_EQ(applied->document->text(), c.after);

  // A value the strict read refuses is weighed by the lenient read of the
  // text itself, which no document spares.
  Result<Config> afresh = deserialize_config(c.after);
  // The case max_results = -3 ends here: the edit writes it, but the strict read takes no negative
  // number for that key, so there is no configuration to compare the plan with.
  if (!afresh) return;
  Result<SettingSavePlan> plan = plan_setting_save(c.before, c.changes);
  ASSERT_TRUE(plan.ok()) << plan.error().debug_text();
  EXPECT_EQ(plan->new_text, c.after);
  EXPECT_TRUE(plan->config == *afresh);
}

// A top-level key must go above the first table header, or TOML would count it as part of that
// table; hence theme lands before [gui]. An empty text removes editor and git_tool, and [git] goes
// too once nothing is left in it, but an empty language is written out. 18446744073709551615 is
// above the largest signed 64-bit integer, so it is written as a float, and the nearest double is
// 2^64, which ends in 616.
INSTANTIATE_TEST_SUITE_P(
    Values, ApplySettingTest,
    ::testing::Values(
        ApplyCase{"tui_theme_top_level", "[gui]\ntheme = \"cyber\"\n", {{"tui_theme", "amber"}},
                  "theme = \"amber\"\n[gui]\ntheme = \"cyber\"\n"},
        ApplyCase{"theme_is_the_desktop_one", "", {{"theme", "amber"}}, "[gui]\ntheme = \"amber\"\n"},
        ApplyCase{"editor_set", "", {{"editor", "vim"}}, "editor = \"vim\"\n"},
        ApplyCase{"editor_empty_removes", "editor = \"vim\"\nhints = true\n", {{"editor", ""}}, "hints = true\n"},
        ApplyCase{"git_tool_empty_removes_table", "[git]\ntool = \"tig\"\n", {{"git_tool", ""}}, ""},
        ApplyCase{"language_empty_is_written", "", {{"language", ""}}, "language = \"\"\n"},
        ApplyCase{"integer", "", {{"max_results", std::uint64_t{20000}}}, "[search]\nmax_results = 20000\n"},
        ApplyCase{"negative_integer", "", {{"max_results", std::int64_t{-3}}}, "[search]\nmax_results = -3\n"},
        ApplyCase{"huge_unsigned_is_a_float", "", {{"max_results", std::uint64_t{18446744073709551615u}}},
                  "[search]\nmax_results = 18446744073709551616.0\n"},
        ApplyCase{"float", "", {{"font_size", 13.5}}, "[gui]\nfont_size = 13.5\n"},
        ApplyCase{"list_of_texts", "", {{"text_roots", SettingValue::List{"~/a", "~/b"}}},
                  "[search]\ntext_roots = [\"~/a\", \"~/b\"]\n"},
        ApplyCase{"empty_list", "", {{"text_roots", SettingValue::List{}}}, "[search]\ntext_roots = []\n"},
        ApplyCase{"three_keys", "[preview]\ntimeout = 5\n", {{"latex_image", "tex:1"}},
                  "[preview]\ntimeout = 5\n[preview.images]\nlatex = \"tex:1\"\n"},
        ApplyCase{"several_in_name_order", "",
                  {{"show_hidden", false}, {"hints", false}},
                  "hints = false\nshow_hidden = false\n"},
        ApplyCase{"comments_kept", "# mine\nhints = true  # yes\n", {{"hints", false}},
                  "# mine\nhints = false  # yes\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// One bad entry refuses the whole set: hints = false is good by itself, yet fails beside
// "nonsense". A list passes only if its items are texts, wherever the wrong item stands, and an
// empty value or a map has no form here.
TEST(ApplySetting, RefusesUnknownNamesAndValuesWithoutAForm) {
  struct Case {
    SettingChanges changes;
    const char* key;
    // The setting the error must blame, which in a mixed set is the bad one and not its good
    // neighbour.
    const char* name;
  } cases[] = {
      {{{"nonsense", 1.0}}, "err.unknown_setting", "nonsense"},
      {{{"hints", false}, {"nonsense", 1.0}}, "err.unknown_setting", "nonsense"},
      {{{"text_roots", SettingValue::List{"a", std::uint64_t{1}}}}, "err.unsupported_value", "text_roots"},
      {{{"text_roots", SettingValue::List{std::uint64_t{1}}}}, "err.unsupported_value", "text_roots"},
      {{{"editor", SettingValue()}}, "err.unsupported_value", "editor"},
      {{{"hints", SettingValue::Map{}}}, "err.unsupported_value", "hints"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = apply_setting("hints = true\n", c.changes);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(setting_error_key(out.error()), c.key);
    EXPECT_EQ(error_arg(out.error(), "name"), c.name);
  }
  Result<std::string> out = apply_setting("hints = true\n", {{"nonsense", 1.0}});
  EXPECT_EQ(tr(out.error().msg().key, out.error().msg().args), "Unknown setting nonsense");
}

// ---- set_setting_and_save ------------------------------------------------------------

class SaveSettingTest : public ::testing::Test {
 protected:
  // Saving a language setting changes the language of the whole process, so it is put back for the
  // tests that follow.
  void TearDown() override { set_language("en-GB"); }
  ScratchDir dir;
  // GoogleTest builds a new fixture for each test, so this file doesn't exist until the test
  // writes or links it.
  fs::path file() const { return dir.path() / "config.toml"; }
};

// Holds comments above and behind values, a blank line and uneven spacing, so that a byte
// comparison shows whether an edit touched more than the value.
const std::string kUserFile =
    "# my configuration\n"
    "theme = \"nc\"   # the blue one\n"
    "\n"
    "[search]\n"
    "# how many\n"
    "max_results = 500   # plenty\n";

TEST_F(SaveSettingTest, WritesInPlaceKeepingCommentsAndGivesTheNewConfig) {
  write_file(file(), kUserFile);
  // One save carries a key inside a table and a top-level one. The name tui_theme must reach the
  // top-level theme line, and no [gui] table may appear.
  Result<Config> config = set_setting_and_save(file(), {{"max_results", std::uint64_t{20000}}, {"tui_theme", "amber"}});
  ASSERT_TRUE(config.ok()) << config.error().debug_text();
  EXPECT_EQ(config->search.max_results, 20000u);
  EXPECT_EQ(config->theme, "amber");
  EXPECT_EQ(read_file(file()),
            "# my configuration\n"
            "theme = \"amber\"   # the blue one\n"
            "\n"
            "[search]\n"
            "# how many\n"
            "max_results = 20000   # plenty\n");
}

TEST_F(SaveSettingTest, AMissingFileIsMadeAndALinkIsFollowed) {
  fs::create_directory(dir.path() / "real");
  // The link points at a file that isn't there yet, so the save has to make the target through the
  // link.
  fs::create_symlink(dir.path() / "real" / "config.toml", file());
  Result<Config> config = set_setting_and_save(file(), {{"hints", false}});
  ASSERT_TRUE(config.ok()) << config.error().debug_text();
  EXPECT_FALSE(config->hints);
  // A save that put a new file in place of the link would fail here, even with the right contents.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(read_file(dir.path() / "real" / "config.toml"), "hints = false\n");
}

TEST_F(SaveSettingTest, AFailingChangeLeavesTheFileByteForByte) {
  const std::string before = kUserFile + "[gui]\nfont_size = 12\n";
  struct Case {
    const char* what;
    SettingChanges changes;
    // Null where the refusal comes from the full reader; there the test asks just that the save
    // fails and the file stays.
    const char* key;
  } cases[] = {
      // The first change would land alone; the second sinks both.
      {"unknown_after_a_good_one", {{"hints", false}, {"nonsense", std::uint64_t{1}}}, "err.unknown_setting"},
      {"unsupported_value", {{"font_size", SettingValue()}, {"hints", false}}, "err.unsupported_value"},
      // apply_setting writes a text for a number; the full reader refuses it.
      {"wrong_kind_for_the_key", {{"max_results", "lots"}, {"show_hidden", false}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so that a case which did change the file can't spoil the next.
    write_file(file(), before);
    Result<Config> out = set_setting_and_save(file(), c.changes);
    ASSERT_FALSE(out.ok());
    if (c.key) {
      EXPECT_EQ(setting_error_key(out.error()), c.key);
    }
    EXPECT_EQ(read_file(file()), before);
  }
}

TEST_F(SaveSettingTest, ABrokenFileIsNotTouched) {
  // This isn't TOML at all, so there is no document to edit. The next test differs: its text
  // parses, and just one value is of the wrong kind.
  const std::string broken = "hints = = true\n";
  write_file(file(), broken);
  EXPECT_FALSE(set_setting_and_save(file(), {{"hints", false}}).ok());
  EXPECT_EQ(read_file(file()), broken);
}

TEST_F(SaveSettingTest, AProblemTheFileAlreadyHadDoesNotBlockOtherChanges) {
  const std::string before = "[search]\nmax_results = \"lots\"\n";
  write_file(file(), before);
  // The strict read refuses this file before and after the change, so its refusal alone can't
  // decide. The save goes through because the problem is an old one; the same "lots" brought in by
  // the change itself is refused above.
  Result<Config> config = set_setting_and_save(file(), {{"hints", false}});
  ASSERT_TRUE(config.ok()) << config.error().debug_text();
  EXPECT_FALSE(config->hints);
  EXPECT_EQ(config->search.max_results, 10000u);  // the default, as the lenient read gives
}

// A plan worked out before the lock is written only over the text it was
// made on: an edit that came between is kept, and the change made on it.
TEST_F(SaveSettingTest, APlanMadeOnAnOlderTextIsMadeAgainOnTheFile) {
  write_file(file(), kUserFile);
  // The plan is made from a text, not from the file, which is what lets the two drift apart below.
  Result<SettingSavePlan> plan = plan_setting_save(kUserFile, {{"hints", false}});
  ASSERT_TRUE(plan.ok());
  EXPECT_FALSE(plan->config.hints);

  std::string meanwhile = kUserFile;  // another edit came between
  // 17 is the length of "max_results = 500" (11 + 3 + 3), so the comment behind the value stays.
  meanwhile.replace(meanwhile.find("max_results = 500"), 17, "max_results = 700");
  write_file(file(), meanwhile);
  // The changes are handed over again beside the plan: when the file no longer holds the plan's
  // text, they are what the new plan is made from.
  Result<Config> config = save_setting_plan(file(), *plan, {{"hints", false}});
  ASSERT_TRUE(config.ok()) << config.error().debug_text();
  EXPECT_FALSE(config->hints);
  // The old plan's text still says 500, so 700 shows that it wasn't written over the other edit.
  EXPECT_EQ(config->search.max_results, 700u);
  const std::string written = read_file(file());
  EXPECT_NE(written.find("max_results = 700   # plenty"), std::string::npos) << written;
  EXPECT_NE(written.find("hints = false"), std::string::npos) << written;

  // Over its own text the plan is written as it stands, byte for byte.
  write_file(file(), kUserFile);
  ASSERT_TRUE(save_setting_plan(file(), *plan, {{"hints", false}}).ok());
  EXPECT_EQ(read_file(file()), plan->new_text);
  EXPECT_EQ(plan->new_text, *apply_setting(kUserFile, {{"hints", false}}));
}

// Saved from the program (an App built as the program builds it), the
// language and the disk-image switch of the program take effect at once.
TEST_F(SaveSettingTest, LanguageAndDiskImagesTakeEffectAtOnce) {
  LanguageGuard guard("en-GB");
  testing::ScopedEnv env;
  // Set before the App is built and anything is saved, so that the configuration is looked for in
  // the scratch folder and not in the user's own.
  env.set("XDG_CONFIG_HOME", dir.path().string());
  testing::ScopedRunningSettings settings;
  // Starts switched off, so that finding it on afterwards can be put down to the save.
  settings.disk_images(false);
  App app(Looks(), program_app_services());
  save_setting_change(app, {{"disk_images", true}, {"language", "en-CA"}});
  ASSERT_TRUE(app.looks().config.archive.disk_images) << app.input().status_line.value_or("");
  // The running settings are held apart from the App's configuration, so both are checked: the
  // first assertion alone would pass if the new value had not reached the running program.
  EXPECT_TRUE(program_running_settings()->disk_images());
  EXPECT_EQ(current_language(), "en-CA");
  // A failed save changes neither.
  settings.disk_images(false);
  // Both are set back to values the changes would alter; otherwise a change wrongly applied would
  // look the same as none.
  set_language("en-GB");
  // A map has no written form, so the language sinks the set, and the good disk_images change
  // beside it must not take effect either.
  save_setting_change(app, {{"disk_images", true}, {"language", SettingValue::Map{}}});
  EXPECT_FALSE(program_running_settings()->disk_images());
  EXPECT_EQ(current_language(), "en-GB");
}

// ---- the edit check and the autostart entry ----------------------------------------

TEST(ConfigTextCheck, StrictErrorAndLenientProblems) {
  EXPECT_FALSE(check_config_text("hints = false\n").strict_error);
  ConfigTextCheck bad = check_config_text("hints = false\n[search]\nmax_results = \"lots\"\n");
  ASSERT_TRUE(bad.strict_error);
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_EQ(bad.problems[0].line, 3u);
}

TEST(RemoveAutostartEntry, RemovesAnEntryThatIsThereAndIgnoresOneThatIsNot) {
  ScratchDir dir;
  fs::path entry = dir.path() / "quendral-helper.desktop";
  // No path at all, and then a path with no file behind it, both count as success, so a caller
  // needn't look first.
  EXPECT_TRUE(remove_autostart_entry(std::nullopt).ok());
  EXPECT_TRUE(remove_autostart_entry(entry).ok());
  write_file(entry, "[Desktop Entry]\n");
  EXPECT_TRUE(remove_autostart_entry(entry).ok());
  EXPECT_FALSE(fs::exists(entry));
}

}  // namespace
}  // namespace quendral
