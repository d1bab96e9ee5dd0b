// Changing a setting on the Settings screen as the user does it: Space or
// Enter on the row, typing into its editor, answering its question; the
// change lands in config.toml in place and in the running program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/shell/config_change.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "core/config/config_loader.h"
#include "core/config/config_tree.h"
#include "core/platform/state_file.h"
#include "app/shell/session.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "tests/settings/settings_support.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

using testing::SettingsFixture;

// The helpers from here on let a test compare the two places a saved change must reach,
// config.toml and the running configuration.
std::filesystem::path config_file(SettingsFixture& f) { return f.config_file(); }

// Creates the folder too, so it works on a new fixture. The running program is not told;
// start_with_config does both.
void write_config(SettingsFixture& f, const std::string& text) {
  std::filesystem::create_directories(config_file(f).parent_path());
  testing::write_file(config_file(f), text);
}

std::string read_config(SettingsFixture& f) { return testing::read_file(config_file(f)); }

// The program as started with `text` in config.toml.
void start_with_config(SettingsFixture& f, const std::string& text) {
  // File and program start from the same text, so a difference found later comes from the keys
  // pressed.
  write_config(f, text);
  apply_running_config(f.app, parse_config_text(text));
}

// Takes the setting's own name, not its place in the file: search_cloud is the key cloud under
// [search].
SettingValue running_value(SettingsFixture& f, const std::string& name) {
  return config_as_value_map(f.app.looks().config).at(name);
}

std::string saved_message(SettingsFixture& f) { return "Saved to " + config_file(f).string(); }

TEST(SettingSave, SpaceFlipsATickInPlaceAndTheProgramFollows) {
  SettingsFixture f;
  // The notes, the gap before one of them and the second table are there to be kept; the change
  // may touch the word false alone.
  const std::string before = "# my settings\nshow_hidden = false   # keep this note\n\n[search]\ntext = true\n";
  start_with_config(f, before);
  open_settings_screen(f.app, "show_hidden");
  f.type(" ");
  EXPECT_EQ(read_config(f), "# my settings\nshow_hidden = true   # keep this note\n\n[search]\ntext = true\n");
  ASSERT_TRUE(f.screen()->message);
  EXPECT_EQ(*f.screen()->message, saved_message(f));
  EXPECT_FALSE(f.screen()->message_is_error);
  EXPECT_TRUE(f.app.looks().config.show_hidden);
  // The panels hold a show_hidden of their own, which has to follow the configuration.
  EXPECT_TRUE(f.app.panels().show_hidden);

  f.press("Enter");  // a tick changes on Enter too
  // Two flips give back the first text byte for byte, so a save adds nothing of its own to the
  // file.
  EXPECT_EQ(read_config(f), before);
  EXPECT_FALSE(f.app.looks().config.show_hidden);
  EXPECT_EQ(f.cursor_key(), "show_hidden");
}

// The file is left as it is, and the message says on one line where and
// why it does not read.
TEST(SettingSave, AFileThatCannotTakeTheChangeStaysAsItWas) {
  const struct {
    const char* config;
    const char* message;
  } cases[] = {
      {"show_hidden = [unclosed\n", "config: config.toml line 1: not valid TOML: invalid number"},
      {"show_hidden = false\n\n[search]\ntext = true\n[looks\n",
       "config: config.toml line 5: not valid TOML: expected `]` to close the table header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    SettingsFixture f;
    // Uses write_config because the text does not parse: the program runs on with the settings it
    // had.
    write_config(f, c.config);
    open_settings_screen(f.app, "confirm_delete");
    const SettingValue was = running_value(f, "confirm_delete");
    f.type(" ");
    EXPECT_EQ(read_config(f), c.config);
    ASSERT_TRUE(f.screen()->message);
    EXPECT_TRUE(f.screen()->message_is_error);
    EXPECT_EQ(*f.screen()->message, c.message);
    EXPECT_EQ(running_value(f, "confirm_delete"), was);
  }
}

TEST(SettingSave, WithoutAConfigFolderNothingIsWritten) {
  SettingsFixture f;
  open_settings_screen(f.app, "show_hidden");
  // The screen carries the path it saves to, so clearing it after opening is enough to stand for a
  // machine without a config folder.
  f.screen()->config_path.reset();
  const bool was = f.app.looks().config.show_hidden;
  f.type(" ");
  ASSERT_TRUE(f.screen()->message);
  EXPECT_EQ(*f.screen()->message, "No config folder");
  EXPECT_TRUE(f.screen()->message_is_error);
  // A change that cannot be written is not applied to the running program either, so the two do
  // not drift apart.
  EXPECT_EQ(f.app.looks().config.show_hidden, was);
  EXPECT_FALSE(std::filesystem::exists(config_file(f)));
}

TEST(SettingSave, NumbersAreTypedInTheirUnitWithinTheirRange) {
  // Sizes are typed in MB and stored in bytes: 20971520 / 1048576 shows as 20, and "2,5" is
  // written as 2.5 * 1048576 = 2621440. A comma serves as the decimal point, line_height and
  // font_size keep two decimals (1.234 gives 1.23), and max_results rounds to a whole number (99.6
  // gives 100). For chess_engine_nodes 10000000000 is still accepted and one more is refused.
  struct Case {
    const char* setting;
    const char* config;    // config.toml before
    // Left empty, the check of the opened field is skipped, as for settings whose default the
    // table does not spell out.
    const char* shown;     // the field when it opens
    const char* typed;
    // Searched for as part of the file, so some entries end in a line break: without it
    // "max_results = 100" would also match 1000, and "line_height = 2" would match 2.5.
    const char* written;   // the line config.toml then holds; empty: unchanged
    // Two entries are markers, not texts: "(none)" expects no message, and "(range)" expects an
    // error whose wording is not compared.
    const char* message;   // the message; empty: "Saved to …"
  } cases[] = {
      {"text_max_size", "[search]\ntext_max_size = 20971520\n", "20", "2,5", "text_max_size = 2621440", ""},
      {"text_max_size", "[search]\ntext_max_size = 20971520\n", "20", "0.5", "",
       "Largest file read (MB): a number from 1 to 4096"},
      {"text_max_size", "[search]\ntext_max_size = 20971520\n", "20", " 20 ", "", "(none)"},
      {"line_height", "", "1.9", "1,85", "line_height = 1.85", ""},
      {"line_height", "", "1.9", "1.234", "line_height = 1.23", ""},
      {"line_height", "", "1.9", "2", "line_height = 2\n", ""},
      {"font_size", "", "13", "14.333", "font_size = 14.33", ""},
      {"chess_engine_nodes", "", "", "10000000000", "engine_nodes = 10000000000", ""},
      {"chess_engine_nodes", "", "", "10000000001", "", "(range)"},
      {"max_results", "", "", "99.6", "max_results = 100\n", ""},
      {"max_results", "", "", "12abc", "", "(range)"},
      {"max_results", "", "", "inf", "", "(range)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.typed);
    SettingsFixture f;
    start_with_config(f, c.config);
    open_settings_screen(f.app, c.setting);
    ASSERT_EQ(f.cursor_key(), c.setting);
    f.press("Enter");
    // Points into the screen's edit state, which Enter may replace with another kind, so it is
    // fetched again further down before it is used.
    const auto* typing = std::get_if<edit::Typing>(&f.screen()->edit);
    ASSERT_TRUE(typing);
    if (*c.shown) {
      EXPECT_EQ(typing->buffer, c.shown);
    }
    f.type(c.typed);  // the first character replaces what the field showed
    f.press("Enter");
    const std::string after = read_config(f);
    if (*c.written) {
      EXPECT_NE(after.find(c.written), std::string::npos) << after;
      ASSERT_TRUE(f.screen()->message);
      EXPECT_EQ(*f.screen()->message, saved_message(f));
      // A saved value closes the field; a refused one, further down, leaves it open.
      EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));
      continue;
    }
    EXPECT_EQ(after, c.config);
    // " 20 " is the value the setting already has once the spaces are gone, so nothing is written
    // and nothing is reported.
    if (std::string(c.message) == "(none)") {
      EXPECT_FALSE(f.screen()->message);
      continue;
    }
    ASSERT_TRUE(f.screen()->message);
    EXPECT_TRUE(f.screen()->message_is_error);
    if (std::string(c.message) != "(range)") {
      EXPECT_EQ(*f.screen()->message, c.message);
    }
    typing = std::get_if<edit::Typing>(&f.screen()->edit);
    ASSERT_TRUE(typing);  // the editor stays with what was typed
    // The text stays as typed, not brought to a number, so the user can correct it.
    EXPECT_EQ(typing->buffer, c.typed);
  }
}

TEST(SettingSave, TheFieldStartsOverOnTheFirstKeyThenEdits) {
  SettingsFixture f;
  start_with_config(f, "[search]\nmax_results = 500\n");
  open_settings_screen(f.app, "max_results");
  f.press("Enter");
  f.press("Backspace");  // right after Enter: empties the field
  EXPECT_EQ(std::get<edit::Typing>(f.screen()->edit).buffer, "");
  // Once a key has been pressed the field edits as usual: this Backspace takes one character,
  // where the first one took the whole 500.
  f.type("7000");
  f.press("Backspace");
  EXPECT_EQ(std::get<edit::Typing>(f.screen()->edit).buffer, "700");
  f.press("Ctrl+U");
  EXPECT_EQ(std::get<edit::Typing>(f.screen()->edit).buffer, "");
  f.type("60");
  f.press("Esc");  // closes the field only; nothing is written
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));
  EXPECT_EQ(read_config(f), "[search]\nmax_results = 500\n");
  f.press("Enter");
  // The field opened anew, so typing replaces its value again: the result is 60, not 50060 and not
  // a rest of the text given up with Esc.
  f.type("60");
  f.press("Enter");
  EXPECT_EQ(read_config(f), "[search]\nmax_results = 60\n");
  EXPECT_EQ(f.app.looks().config.search.max_results, 60u);
}

TEST(SettingSave, RowActionsSwitchAndStepTheirValues) {
  SettingsFixture f;
  // "x" is neither of the two values the row switches between; the first Space takes it to "all"
  // and the next to "local-only".
  start_with_config(f, "[search]\ncloud = \"x\"\nmeaning_device = \"auto\"\n");
  open_settings_screen(f.app, "search_cloud");
  f.type(" ");
  EXPECT_EQ(running_value(f, "search_cloud"), SettingValue("all"));
  f.type(" ");
  EXPECT_EQ(running_value(f, "search_cloud"), SettingValue("local-only"));
  open_settings_screen(f.app, "meaning_device");
  f.press("Enter");  // a two-text setting switches on Enter too
  EXPECT_EQ(running_value(f, "meaning_device"), SettingValue("cpu"));
  EXPECT_EQ(read_config(f), "[search]\ncloud = \"local-only\"\nmeaning_device = \"cpu\"\n");

  // A choice list steps to its next entry and wraps round.
  open_settings_screen(f.app, "chess_notation");
  const SettingValue first = running_value(f, "chess_notation");
  std::vector<SettingValue> seen{first};
  // Stops when the first value comes round again, after ten steps at most. The size test lets the
  // loop begin, as the list then holds just that first value.
  for (int i = 0; i < 10 && (seen.size() == 1 || seen.back() != first); ++i) {
    f.type(" ");
    seen.push_back(running_value(f, "chess_notation"));
  }
  // Three entries are the least for a real round: the first value, another one and the first
  // again. A row that never changed would stop at two.
  EXPECT_GT(seen.size(), 2u);
  EXPECT_EQ(seen.back(), first);
}

TEST(SettingSave, ANewLongFilesRuleAsksFirstAndEscWritesNothing) {
  SettingsFixture f;
  const std::string before = "# words\n[search]\nlong_files = \"sample\"\n";
  start_with_config(f, before);
  open_settings_screen(f.app, "long_files");
  // This Space leaves the file alone: the question is put together on a job, and the value waits
  // for the answer to it.
  f.type(" ");
  EXPECT_EQ(read_config(f), before);
  f.run_all();  // the helper is asked for the price; none runs here
  // A helper that does not answer does not block the change; the question still comes and says
  // that the cost is unknown.
  const auto* question = std::get_if<edit::ConfirmChanges>(&f.screen()->edit);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->question,
            "What this costs cannot be said now: the search helper does not answer, or words in files is off.");
  const std::string drawn = testing::buffer_text(f.draw(140, 40));
  EXPECT_NE(drawn.find("Apply"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Cancel"), std::string::npos) << drawn;
  f.type("x");  // any other key keeps the question
  EXPECT_TRUE(std::holds_alternative<edit::ConfirmChanges>(f.screen()->edit));
  f.press("Esc");
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));
  EXPECT_EQ(read_config(f), before);

  // Starts over after Esc: the refused change left nothing behind, and Enter on the new question
  // writes it.
  f.type(" ");
  f.run_all();
  f.press("Enter");
  EXPECT_EQ(read_config(f), "# words\n[search]\nlong_files = \"everything\"\n");
  EXPECT_EQ(*f.screen()->message, saved_message(f));
}

// Another embedding model reads the meaning of every file again: the
// helper says how many have it, and the change waits for a yes.
TEST(SettingSave, AnotherEmbeddingModelAsksFirstWhenFilesHaveTheirMeaning) {
  SettingsFixture f;
  const std::string before = "[search]\nmeaning = true\nmeaning_engine = \"ollama\"\n";
  start_with_config(f, before);
  // The fake helper and the client made below are given the same folder, which is how they find
  // each other. The client also takes the search settings, so it is made after start_with_config.
  const std::filesystem::path cache = f.dir / "cache" / "quendral";
  std::filesystem::create_directories(cache);
  helper::Status status;
  // Different numbers on purpose: the question must count the 12 files, not the 40 passages.
  status.meaning_done = 12;
  status.meaning_passages = 40;
  // Greets as the same version, answers a status request with the numbers above and anything else
  // with "done". The status is captured by copy, so later changes to the variable would not reach
  // the helper.
  testing::FakeHelper helper(cache, [status](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value))
      return std::string(R"({"re":"hello","same":true,"newer":null})");
    if (!std::holds_alternative<helper::Request::Status>(r.value)) return std::string(R"({"re":"done"})");
    helper::Reply reply;
    reply.value = status;
    std::string out;
    if (!helper::write_reply_json(reply, out)) return std::nullopt;
    return out;
  });
  // The client the program makes at its start.
  f.app.session().helper = helper::make_helper_client(f.app.looks().config.search, cache, nullptr, [] { return false; });

  // The picker opens on the current engine, ollama, and one Up reaches the built-in one. Used
  // twice, for the no and for the yes.
  const auto choose_builtin = [&] {
    open_settings_screen(f.app, "meaning_engine");
    f.press("Enter");
    ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
    f.press("Up");
    f.press("Enter");
  };
  choose_builtin();
  // Picking an entry writes nothing yet; the old text has to stand until the question is answered.
  EXPECT_EQ(read_config(f), before);
  f.run_all();  // the helper is asked and the new model timed on a job
  const auto* question = std::get_if<edit::ConfirmChanges>(&f.screen()->edit);
  ASSERT_TRUE(question);
  // The built-in model is not on disk here, so no time is given.
  EXPECT_EQ(question->question, "Changing the embedding model re-reads the meaning of 12 files.");
  f.press("Esc");
  EXPECT_EQ(read_config(f), before);

  choose_builtin();
  f.run_all();
  ASSERT_TRUE(std::holds_alternative<edit::ConfirmChanges>(f.screen()->edit));
  f.press("Enter");
  EXPECT_EQ(read_config(f), "[search]\nmeaning = true\nmeaning_engine = \"builtin\"\n");

  // A setting that keeps the model asks nothing.
  open_settings_screen(f.app, "meaning_device");
  // Changes the device the model runs on, not the model, so the meanings already read stay good
  // and no question is due.
  f.press("Enter");
  f.run_all();
  EXPECT_FALSE(std::holds_alternative<edit::ConfirmChanges>(f.screen()->edit));
}

TEST(SettingSave, FolderListsTakePathsAndPatternListsTakeText) {
  SettingsFixture f;
  // The folder must exist: canonical() below throws for a path that is not there.
  std::filesystem::create_directories(f.dir / "notes");
  start_with_config(f, "");
  open_settings_screen(f.app, "text_roots");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::ListEdit>(f.screen()->edit));
  f.type("~/notes");
  f.press("Enter");
  // The list keeps the full path, with ~ and symbolic links resolved, not what was typed. That is
  // also what lets a second "~/notes" be known as the same folder.
  const std::string notes = std::filesystem::canonical(f.dir / "notes").string();
  EXPECT_EQ(running_value(f, "text_roots"), SettingValue(SettingValue::List{SettingValue(notes)}));
  f.type("~/notes");  // already in the list
  f.press("Enter");
  f.press("Enter");   // an empty line
  // Still one entry: neither the repeated folder nor the empty line was added.
  EXPECT_EQ(running_value(f, "text_roots").as_list().size(), 1u);
  // From the line that adds up to the one entry, as Delete takes away the entry under the cursor.
  f.press("Up");
  f.press("Delete");
  EXPECT_TRUE(running_value(f, "text_roots").as_list().empty());
  f.press("Esc");

  open_settings_screen(f.app, "text_exclude");
  f.press("Enter");  // on the first pattern: Down to the line that adds
  // Counted at run time, so the test does not depend on how many patterns come by default.
  const std::size_t defaults = running_value(f, "text_exclude").as_list().size();
  // More presses than there are patterns; the cursor has to stop on the last line, the one that
  // adds.
  for (std::size_t i = 0; i < defaults + 3; ++i) f.press("Down");
  f.type("  *.log ");
  f.press("Enter");
  const SettingValue::List patterns = running_value(f, "text_exclude").as_list();
  // The new pattern joins the defaults instead of replacing them, and the spaces typed around it
  // are gone.
  ASSERT_EQ(patterns.size(), defaults + 1);
  EXPECT_EQ(patterns.back(), SettingValue("*.log"));
}

TEST(SettingSave, ThePickerChoosesOrLetsTheUserTypeAnotherValue) {
  SettingsFixture f;
  start_with_config(f, "");
  open_settings_screen(f.app, "git_tool");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
  f.press("End");  // keys that mean nothing keep the picker open
  ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
  // Relies on the list stopping at its end; if it wrapped round, twenty presses would land on an
  // entry by chance.
  for (int i = 0; i < 20; ++i) f.press("Down");  // to the last entry: "another command"
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::Typing>(f.screen()->edit));
  f.type("tig --all");
  f.press("Enter");
  EXPECT_EQ(running_value(f, "git_tool"), SettingValue("tig --all"));
  // The file was empty, so the save makes the [git] table, where the setting git_tool is called
  // tool.
  EXPECT_EQ(read_config(f), "[git]\ntool = \"tig --all\"\n");
}

TEST(SettingSave, MeaningWithTheMissingBuiltInModelGoesToTheSetUpInstead) {
  SettingsFixture f;
  f.app.looks().actions.set(Feature::SearchSetup, false);  // a build without the set-up says so
  const std::string before = "[search]\nmeaning = false\n";
  start_with_config(f, before);
  open_settings_screen(f.app, "search_meaning");
  f.type(" ");
  EXPECT_EQ(read_config(f), before);  // the set-up writes what it chooses itself
  ASSERT_TRUE(f.screen()->message);
  EXPECT_NE(f.screen()->message->find("is not available in this build yet"), std::string::npos);
  // Nothing was asked of the terminal either, so the set-up was not started.
  EXPECT_FALSE(has_terminal_request(f.app.input().terminal_request));
}

TEST(SettingSave, CCopiesAChessEnginesWayToGetIt) {
  SettingsFixture f;
  open_settings_screen(f.app, "chess_engines");
  const std::vector<SettingsRow> rows = f.rows();
  ASSERT_EQ(rows[f.screen()->cursor].kind, RowKind::Engine);
  const EngineEntry& engine = f.screen()->engines[rows[f.screen()->cursor].number];
  // The order of preference for what is copied: the install hint, else the page, else the bare
  // command. It is worked out before the key is pressed, while the reference into the screen's
  // list is known to hold.
  const std::string way = engine.install_hint ? *engine.install_hint : !engine.page.empty() ? engine.page : engine.command;
  f.type("c");
  ASSERT_TRUE(f.screen()->message);
  EXPECT_EQ(*f.screen()->message, "Copied: " + way);
}

TEST(SettingSave, DeleteForgetsAHistoryServer) {
  SettingsFixture f;
  AppState state = read_app_state();
  state.history_servers = {"svn://a.example", "svn://b.example"};
  // Written before the screen opens, because the screen reads the servers into a list of its own.
  ASSERT_TRUE(write_app_state(state).ok());
  open_settings_screen(f.app, "privacy");
  std::vector<SettingsRow> rows = f.rows();
  // Looks the row up by its key, as other privacy rows may stand before it; the assertion below
  // stops the test if it is not there.
  std::size_t at = 0;
  while (at < rows.size() && settings_row_key(rows[at]) != "server:svn://a.example") ++at;
  ASSERT_LT(at, rows.size());
  f.screen()->cursor = at;
  f.press("Delete");
  EXPECT_EQ(*f.screen()->message, "svn://a.example forgotten: opening its history asks again.");
  // Both copies must lose the server, the stored state and the screen's list, and the other server
  // stays in both.
  EXPECT_EQ(read_app_state().history_servers, std::vector<std::string>{"svn://b.example"});
  EXPECT_EQ(f.screen()->history_servers, std::vector<std::string>{"svn://b.example"});
}

}  // namespace
}  // namespace quendral
