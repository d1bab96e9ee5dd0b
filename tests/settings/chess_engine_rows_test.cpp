// The chess-engine rows of the Previews area as the user drives them:
// choosing an engine, Test engine (with a stand-in for the engine where the
// rows are the point, and with a fake engine through the real job), changing the tested engine's options and
// resetting them, every change written in place into config.toml.

#include <gtest/gtest.h>

#include "app/commands/key_entry.h"
#include "app/shell/looks.h"
#include "core/config/config_loader.h"
#include "core/config/key_map.h"
#include "tests/engine/fake_uci_engine.h"
#include "tests/settings/settings_support.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::SettingsFixture;
using testing::read_file;

AppServices engine_stand_in() {
  AppServices services;
  services.engine_test = [](const Config&) {
    EngineTestOutcome out;
    out.text = "Stockfish";
    out.command = "stockfish";
    out.options = {
        {"Hash", "spin", "16", 1, 33554432, {}, {}},
        {"Ponder", "check", "false", {}, {}, {}, {}},
        {"Style", "combo", "Normal", {}, {}, {"Solid", "Normal", "Risky"}, {}},
        {"WeightsFile", "string", "", {}, {}, {}, {}},
    };
    return out;
  };
  return services;
}

struct EngineRows {
  SettingsFixture f{engine_stand_in()};
  fs::path config = f.config_file();

  explicit EngineRows(const std::string& text) {
    f.start_with_config(text);
    open_settings_screen(f.app, "chess_engines");
    f.run_all();  // the preview tools, described
  }

  void cursor_on(const std::string& key) { f.cursor_on(key); }
  void test_engine() {
    cursor_on("engine_test");
    f.press("Enter");
    f.run_all();
    ASSERT_TRUE(f.screen()->engine_test);
  }
  std::string value_of(const std::string& key) {
    for (const SettingsRow& row : f.rows())
      if (settings_row_key(row) == key) return row.value;
    return "(no row " + key + ")";
  }
  std::string message() { return f.screen()->message.value_or(""); }
};

TEST(SettingsChessEngines, ChoosingStockfishTakesTheEngineKeyOutAndForgetsTheTest) {
  EngineRows e("# engines\n[chess]\nengine = \"lc0\"\nengine_time = 2000\n");
  e.test_engine();
  EXPECT_EQ(e.message(), "Engine: Stockfish");
  e.cursor_on("engine:stockfish");
  e.f.press("Enter");
  EXPECT_EQ(read_file(e.config), "# engines\n[chess]\nengine_time = 2000\n");
  EXPECT_FALSE(e.f.screen()->engine_test);
  EXPECT_EQ(e.value_of("eopt:Hash"), "(no row eopt:Hash)");
  for (const EngineEntry& entry : e.f.screen()->engines) EXPECT_EQ(entry.selected, entry.name == "Stockfish");
}

// The engine typed into the Chess engine field is the one the engines list
// marks at once; the field emptied takes the key out, back to Stockfish.
TEST(SettingsChessEngines, TheEngineFieldTypedOrClearedMarksItsEngineInTheList) {
  SettingsFixture f;
  const fs::path config = f.start_with_config("# engines\n[chess]\nengine_time = 2000\n");
  open_settings_screen(f.app, "chess_engine");
  f.run_all();
  ASSERT_EQ(f.cursor_key(), "chess_engine");
  const auto marked = [&] {
    std::string names;
    for (const EngineEntry& entry : f.screen()->engines)
      if (entry.selected) names += (names.empty() ? "" : ", ") + entry.name;
    const std::string drawn = testing::buffer_text(f.draw(120, 80));
    const bool shown = drawn.find("(\u2022)") != std::string::npos;
    return names + (shown ? " (shown)" : "");
  };
  EXPECT_EQ(marked(), "Stockfish (shown)");

  struct Step {
    const char* typed;
    const char* file;
    const char* marked;
  } steps[] = {
      {"garbage-engine", "# engines\n[chess]\nengine_time = 2000\nengine = \"garbage-engine\"\n", ""},
      {"lc0", "# engines\n[chess]\nengine_time = 2000\nengine = \"lc0\"\n", "Leela Chess Zero (shown)"},
      {"", "# engines\n[chess]\nengine_time = 2000\n", "Stockfish (shown)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    f.press("Enter");
    for (int i = 0; i < 20; ++i) f.press("Backspace");
    f.type(step.typed);
    f.press("Enter");
    EXPECT_FALSE(f.screen()->message_is_error) << f.screen()->message.value_or("");
    EXPECT_EQ(read_file(config), step.file);
    EXPECT_EQ(marked(), step.marked);
  }
}

TEST(SettingsChessEngines, ATypedValueTheEngineWouldNotTakeStaysInTheFieldAndTheFileStaysAsItWas) {
  const std::string before = "[chess.engines.stockfish]  # my engine\nThreads = 2\n";
  EngineRows e(before);
  e.test_engine();
  EXPECT_EQ(e.value_of("eopt:Hash"), "default 16");
  e.cursor_on("eopt:Hash");
  e.f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::OptionTyping>(e.f.screen()->edit));
  EXPECT_EQ(std::get<edit::OptionTyping>(e.f.screen()->edit).buffer, "16");
  e.f.type("abc");  // the first character replaces the shown value
  e.f.press("Enter");
  EXPECT_EQ(e.message(), "Hash: not a value this engine takes");
  EXPECT_TRUE(e.f.screen()->message_is_error);
  ASSERT_TRUE(std::holds_alternative<edit::OptionTyping>(e.f.screen()->edit));
  EXPECT_EQ(std::get<edit::OptionTyping>(e.f.screen()->edit).buffer, "abc");
  EXPECT_EQ(read_file(e.config), before);

  struct Typed {
    const char* text;
    const char* message;
  } typed[] = {
      {"0", "Hash: from 1 to 33554432 here"},
      {"1.5", "Hash: not a value this engine takes"},
      {"99999999999999999999", "Hash: not a value this engine takes"},
  };
  for (const Typed& t : typed) {
    e.f.press("Ctrl+U");
    e.f.type(t.text);
    e.f.press("Enter");
    EXPECT_EQ(e.message(), t.message) << t.text;
    EXPECT_EQ(read_file(e.config), before) << t.text;
  }

  e.f.press("Ctrl+U");
  e.f.type(" +64 ");
  e.f.press("Enter");
  EXPECT_EQ(e.message(), "Saved to " + e.config.string());
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(e.f.screen()->edit));
  // Kept in the engine's own table, whose name differs in case only.
  EXPECT_EQ(read_file(e.config), "[chess.engines.stockfish]  # my engine\nThreads = 2\nHash = 64\n");
  EXPECT_EQ(e.value_of("eopt:Hash"), "64");
  EXPECT_EQ(e.f.app.looks().config.chess.engines.at("stockfish").at("Hash"), EngineOptionValue::of_integer(64));
}

TEST(SettingsChessEngines, EnterFlipsAChecksAndStepsACombo) {
  EngineRows e("[chess.engines.Stockfish]\nPonder = \"True\"\nStyle = \"Wild\"\nContempt = 10\n");
  e.test_engine();
  // Kept for the engine but not offered by it: shown, and not sent.
  bool ignored_shown = false;
  for (const SettingsRow& row : e.f.rows())
    ignored_shown = ignored_shown || (row.kind == RowKind::Line && row.title == "\u2717 Contempt" && row.value == "10");
  EXPECT_TRUE(ignored_shown);

  e.cursor_on("eopt:Ponder");
  e.f.press("Enter");  // "True" is not exactly "true": on
  EXPECT_EQ(e.value_of("eopt:Ponder"), "true");
  e.f.type(" ");
  EXPECT_EQ(e.value_of("eopt:Ponder"), "false");

  e.cursor_on("eopt:Style");
  e.f.press("Enter");  // not among the choices: the first
  EXPECT_EQ(e.value_of("eopt:Style"), "Solid");
  e.f.press("Enter");
  EXPECT_EQ(e.value_of("eopt:Style"), "Normal");
  EXPECT_EQ(read_file(e.config),
            "[chess.engines.Stockfish]\nPonder = false\nStyle = \"Normal\"\nContempt = 10\n");

  // Delete gives the option back its engine's default.
  e.cursor_on("eopt:Style");
  e.f.press("Delete");
  EXPECT_EQ(e.value_of("eopt:Style"), "default Normal");

  e.cursor_on("eopt:WeightsFile");
  e.f.press("Enter");
  e.f.type("/nets/big.pb");
  e.f.press("Enter");
  EXPECT_EQ(e.value_of("eopt:WeightsFile"), "/nets/big.pb");
}

TEST(SettingsChessEngines, ResetTakesTheEngineTableOutAndDoesNothingBeforeATest) {
  const std::string before = "theme = \"dark\"\n\n[chess.engines.Stockfish]\nHash = 64\n";
  EngineRows e(before);
  ASSERT_NO_FATAL_FAILURE(e.cursor_on("engine_test"));
  EXPECT_EQ(e.value_of("engine_reset"), "(no row engine_reset)");

  e.test_engine();
  EXPECT_EQ(e.value_of("eopt:Hash"), "64");
  e.cursor_on("engine_reset");
  e.f.press("Enter");
  EXPECT_EQ(e.message(), "Stockfish: the engine's own defaults again");
  EXPECT_EQ(read_file(e.config), "theme = \"dark\"\n");
  EXPECT_EQ(e.value_of("eopt:Hash"), "default 16");
}

// Without a stand-in, Test engine starts the chosen engine itself on its
// job: its name, the options the user may set, and a missing engine said.
// Reached as the user reaches it: F12 on the panels, Tab to Previews, the
// arrows down to the row, Enter.
TEST(SettingsChessEngines, TestEngineStartsTheChosenEngine) {
  testing::FakeUciEngine fake(
      "id name Fake 1.2\n"
      "option name Clear Hash type button\n"
      "option name Ponder type check default false\n"
      "option name Style type combo default Normal var Solid var Normal\n"
      "uciok\n");
  SettingsFixture f;
  f.start_with_config("[chess]\nengine = \"" + fake.program().string() + "\"\n");
  Result<KeyMap> keys = build_key_map(f.app.looks().config.keys);  // as the program's start builds it
  ASSERT_TRUE(keys.ok());
  f.app.looks().key_map = std::move(*keys);
  handle_key_event(f.app, KeyChord{ChordKey::f(12)});
  ASSERT_TRUE(f.screen());
  f.run_all();
  f.press("Tab");
  f.press("Tab");
  f.run_all();  // the preview tools, described
  for (int i = 0; i < 200 && f.cursor_key() != "engine_test"; ++i) f.press("Down");
  ASSERT_EQ(f.cursor_key(), "engine_test");
  EXPECT_EQ(fake.read("input.log"), "");  // reaching the row starts nothing
  f.press("Enter");
  EXPECT_EQ(f.screen()->message.value_or(""), "Testing the engine…");
  f.run_all();
  EXPECT_EQ(f.screen()->message.value_or(""), "Engine: Fake 1.2");
  EXPECT_FALSE(f.screen()->message_is_error);
  // A button and Ponder are not for the user to set: Style alone is a row.
  std::vector<std::string> option_rows;
  for (const SettingsRow& row : f.rows())
    if (row.kind == RowKind::EngineOption) option_rows.push_back(settings_row_key(row));
  EXPECT_EQ(option_rows, std::vector<std::string>{"eopt:Style"});
  EXPECT_NE(fake.read("input.log").find("quit"), std::string::npos);

  f.start_with_config("[chess]\nengine = \"" + (fake.dir() / "none").string() + "\"\n");
  open_settings_screen(f.app, "chess_engines");
  f.run_all();
  f.cursor_on("engine_test");
  f.press("Enter");
  f.run_all();
  EXPECT_EQ(f.screen()->message.value_or("").find("Chess engine " + (fake.dir() / "none").string() + " was not found"), 0u)
      << *f.screen()->message;
  EXPECT_TRUE(f.screen()->message_is_error);
}

}  // namespace
}  // namespace quendral
