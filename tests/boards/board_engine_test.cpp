// The engine beside the board as the user reaches it: a games file opened
// with Alt+K, a game loaded, then the keys a (analysis), 1–5 (a line
// stepped through), b (the best move), s (the line saved), g (the review)
// and w (the annotated game), all with a fake UCI engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/boards/board_engine.h"
#include "app/boards/board_screen.h"
#include "app/boards/game_list_state.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/program/run_loop.h"
#include "app/shell/input_line.h"
#include "app/shell/session.h"
#include "app/term/buffer.h"
#include "core/config/config.h"
#include "core/config/key_chord.h"
#include "tests/boards/board_view_fixture.h"
#include "tests/commands/commands_fixture.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "tests/archive/made_archives.h"
#include "tests/engine/fake_uci_engine.h"
#include "tests/support/fake_helper.h"

namespace quendral {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class BoardEngineTest : public testing_boards::BoardViewFixture {
 protected:
  BoardEngineTest() : BoardViewFixture(testing_boards::program_views()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string());
    fake.write("go", "info depth 12 score cp 35 pv e7e5 g1f3\nbestmove e7e5\n");
    app.looks().config.chess.engine = fake.program().string();
    app.looks().config.chess.notation = "letters";
  }

  // Alt+K on a games file, then Enter on its first game.
  void open_game(const std::string& pgn, const std::string& name = "g.pgn") {
    touch(root / "left" / name, pgn);
    app.panels()[0].entries = {file(root / "left", name, pgn.size())};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    ASSERT_TRUE(pump_until([&] { return view() && view()->list && view()->list->progress.done; }));
    ASSERT_TRUE(pump_until([&] { return !view()->list->shown.empty(); }));
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));
  }
  std::string screen_text() {
    term::Buffer buffer(term::Rect{0, 0, 160, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string text;
    for (std::uint16_t y = 0; y < 40; ++y) text += buffer.row_text(y) + "\n";
    return text;
  }
  bool shows_soon(const std::string& text) {
    return pump_until([&] { return screen_text().find(text) != std::string::npos; });
  }

  // Passes of the run loop over held job bodies until `done`: the bodies
  // started run between two passes, and their answers wake the loop; with
  // none, the loop waits as it would. False as soon as it would sleep for
  // seconds with `done` still to come (the five-second upkeep has just run
  // at every wait).
  template <class Done>
  bool loop_passes_until(Done done) {
    for (int pass = 0; pass < 100; ++pass) {
      if (done()) return true;
      if (!held.empty()) {
        run_held();
      } else {
        const auto now = std::chrono::steady_clock::now();
        app.session().last_upkeep = now;
        const std::optional<std::chrono::milliseconds> wait = input_wait(app, now);
        if (!wait || *wait > std::chrono::seconds(1)) return false;
        std::this_thread::sleep_for(*wait);
      }
      app.jobs().pump(app);
    }
    return done();
  }
  bool engine_asked() { return fake.read("input.log").find("uci\n") != std::string::npos; }

  testing::ScopedEnv env;
  testing::FakeUciEngine fake;
};

// With analysis on, the engine starts on the first position without a key
// and without the loop sleeping first: the game read onto the board in a
// pass after the engine's upkeep looked (the engine chosen already, as
// when the cursor moved to the game), and a positions file whose first
// position is on the board at once.
TEST_F(BoardEngineTest, WithAnalysisOnTheFirstPositionIsAnalysedOnTheNextPass) {
  app.looks().config.chess.analysis = true;
  const std::string pgn = "[White \"W\"]\n\n1. e4 *\n\n[White \"V\"]\n\n1. d4 *\n";
  touch(root / "left" / "g.pgn", pgn);
  app.panels()[0].entries = {file(root / "left", "g.pgn", pgn.size())};
  app.panels()[0].cursor = 0;
  run_action(app, Action::Chess);
  ASSERT_TRUE(pump_until([&] { return view() && view()->list && view()->list->shown.size() == 2; }));
  press("Down");
  ASSERT_TRUE(pump_until([&] { return view()->engine && view()->engine->choice; }));
  hold_jobs();
  press("Enter");
  app.jobs().pump(app);  // the game is read on a job
  run_held();
  app.jobs().pump(app);  // and comes onto the board
  ASSERT_TRUE(view()->game);
  EXPECT_FALSE(engine_asked());
  EXPECT_TRUE(loop_passes_until([&] { return engine_asked(); })) << screen_text();
  run_jobs_inline();
  EXPECT_TRUE(shows_soon("Fake 1.2 · depth 12")) << screen_text();

  press("Esc");
  press("Esc");
  ASSERT_FALSE(view());
  std::filesystem::remove(fake.dir() / "input.log");
  touch(root / "left" / "p.epd", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id \"a\";\n");
  app.panels()[0].entries = {file(root / "left", "p.epd", 1)};
  app.panels()[0].cursor = 0;
  hold_jobs();
  run_action(app, Action::Chess);
  EXPECT_TRUE(loop_passes_until([&] { return view() && engine_asked(); }))
      << (view() ? screen_text() : app.input().status_line.value_or(""));
  run_jobs_inline();
  EXPECT_TRUE(shows_soon("Fake 1.2 · depth 12")) << screen_text();
}

TEST_F(BoardEngineTest, AnalysisShowsLinesStepsThemAndPlaysTheBestMove) {
  app.looks().config.chess.engines["Fake"] = {{"multipv", EngineOptionValue::of_integer(3)}};
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n[Black \"B\"]\n\n1. e4 *\n"));
  press("End");
  press("1");
  EXPECT_EQ(view()->note, "The engine has no move for this position yet: a turns it on");
  press("a");
  ASSERT_TRUE(shows_soon("Fake 1.2 · depth 12 · 1 steps through the line")) << screen_text();
  EXPECT_NE(screen_text().find("1  \u22120.35  e5 Nf3"), std::string::npos) << screen_text();
  // The bar under the board takes the first line's score.
  EXPECT_NE(screen_text().find("\u2502  \u22120.35 \u2588"), std::string::npos) << screen_text();
  EXPECT_EQ(view()->note, "Options for Fake not sent: multipv: this engine does not offer it");
  EXPECT_NE(fake.read("input.log").find("go movetime 1000\n"), std::string::npos);

  press("3");
  EXPECT_EQ(view()->note, "The engine has only 1 line here");
  press("1");
  ASSERT_TRUE(view()->preview);
  EXPECT_TRUE(shows_soon("Line 1, move 1 of 2"));
  press("Right");
  EXPECT_EQ(view()->preview->cursor, 2u);
  press("Esc");
  EXPECT_FALSE(view()->preview);

  press("b");
  ASSERT_TRUE(view()->played);
  ASSERT_EQ(view()->played->moves.size(), 1u);
  EXPECT_EQ(view()->played->moves[0].san, "e5");

  // Analysis off forgets the lines; the same refused options are told once.
  press("a");
  EXPECT_FALSE(view()->engine_on);
  press("c");
  press("a");
  ASSERT_TRUE(shows_soon("Fake 1.2 · depth 12"));
  EXPECT_FALSE(view()->note);
}

// Time runs out in the middle of a depth: the engine's last report puts
// Nc6 second with a bound and moves e6 down to third with its score of
// the depth before. The panel shows the three moves once each, in that
// order, Nc6 with its last line that had no bound.
TEST_F(BoardEngineTest, LinesCutShortByTimeStayDistinctAndInTheEnginesOrder) {
  fake.write("go", "info depth 10 multipv 1 score cp 35 pv d7d6 d2d4\n"
                   "info depth 10 multipv 2 score cp 30 pv e7e6 d2d4\n"
                   "info depth 10 multipv 3 score cp 25 pv b8c6 d2d4\n"
                   "info depth 11 multipv 1 score cp 33 pv d7d6 d2d4 c5d4\n"
                   "info depth 11 multipv 2 score cp 31 upperbound pv b8c6 d2d4\n"
                   "info depth 10 multipv 3 score cp 30 pv e7e6 d2d4\n"
                   "bestmove d7d6\n");
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n\n1. e4 c5 2. Nf3 *\n"));
  press("End");
  press("a");
  ASSERT_TRUE(shows_soon("Fake 1.2 \u00b7 depth 11")) << screen_text();
  const std::string text = screen_text();
  const std::size_t first = text.find("1  \u22120.33  d6 d4 cxd4");
  const std::size_t second = text.find("2  \u22120.25  Nc6 d4");
  const std::size_t third = text.find("3  \u22120.30  e6 d4");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  ASSERT_NE(third, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(text.find("e6 d4"), text.rfind("e6 d4")) << text;
}

TEST_F(BoardEngineTest, LinesAreSavedAsNewFilesBesideTheGame) {
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n\n1. e4 *\n"));
  press("s");
  EXPECT_EQ(view()->note, "Nothing played yet: play a move first (a click on a piece, then a square; m in the terminal app)");
  press("End");
  press("a");
  ASSERT_TRUE(shows_soon("depth 12"));
  press("b");
  press("s");
  EXPECT_EQ(view()->note, "Saved as g line.pgn, next to this file");
  press("s");
  EXPECT_EQ(view()->note, "Saved as g line 2.pgn, next to this file");
  const std::string saved = file_text(root / "left" / "g line.pgn");
  EXPECT_NE(saved.find("[White \"W\"]"), std::string::npos);
  EXPECT_TRUE(saved.ends_with("\n1. e4 e5 *\n")) << saved;
  EXPECT_EQ(file_text(root / "left" / "g line 2.pgn"), saved);
  EXPECT_EQ(file_text(root / "left" / "g.pgn"), "[White \"W\"]\n\n1. e4 *\n");
}

// A games file whose name is not UTF-8: the line is saved under its bytes
// and named in the note as the panels show it.
TEST_F(BoardEngineTest, ALineOfAGamesFileWhoseNameIsNotUtf8IsSavedUnderItsBytes) {
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n\n1. e4 *\n", "p\xe4rtie.pgn"));
  press("End");
  press("a");
  ASSERT_TRUE(shows_soon("depth 12"));
  press("b");
  press("s");
  EXPECT_EQ(view()->note, "Saved as p\xEF\xBF\xBDrtie line.pgn, next to this file");
  EXPECT_TRUE(file_text(root / "left" / "p\xe4rtie line.pgn").ends_with("\n1. e4 e5 *\n"));
}

// A game viewed inside an archive is a copy in the program's work folder:
// its line goes beside the archive, in the folder the panel shows.
TEST_F(BoardEngineTest, ALineOfAGameInsideAnArchiveIsSavedBesideTheArchive) {
  const std::filesystem::path made = root / "made";
  std::filesystem::create_directories(made);
  touch(made / "multi.pgn", "[White \"W\"]\n\n1. e4 *\n");
  ASSERT_TRUE(testing::run_python(made, R"PY(
import zipfile
with zipfile.ZipFile("g.zip", "w") as z:
    z.write("multi.pgn", arcname="games/multi.pgn")
)PY"));
  std::filesystem::copy_file(made / "g.zip", root / "left" / "g.zip");
  const std::filesystem::path inside = root / "left" / "g.zip" / "games";
  app.panels()[0].path = inside;
  app.panels()[0].entries = {file(inside, "multi.pgn", 1)};
  app.panels()[0].cursor = 0;
  run_action(app, Action::View);
  ASSERT_TRUE(pump_until([&] { return view() && view()->list && !view()->list->shown.empty(); }))
      << app.input().status_line.value_or("");
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));
  for (const char* key : {"End", "m", "e", "5", "Enter", "s"}) press(key);
  EXPECT_EQ(view()->note, "Saved as multi line.pgn, next to g.zip");
  EXPECT_TRUE(file_text(root / "left" / "multi line.pgn").ends_with("\n1. e4 e5 *\n"));
  EXPECT_EQ(testing::read_file(root / "left" / "g.zip"), testing::read_file(made / "g.zip"));
}

TEST_F(BoardEngineTest, ReviewMarksTheGameKeepsItAndWritesItAnnotated) {
  fake.write("go", "info depth 12 multipv 1 score cp 20 pv d2d4\ninfo depth 12 multipv 2 score cp 10 pv e2e4\n"
                   "bestmove d2d4\n");
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n[Annotator \"Old\"]\n\n1. e4 e5 *\n"));
  press("w");
  EXPECT_EQ(view()->note, "Analyse the game first (g)");
  press("g");
  ASSERT_TRUE(shows_soon("Fake 1.2: the game analysed, 0 moves marked")) << screen_text();
  const std::filesystem::path folder = root / "cache" / "quendral" / "chess";
  ASSERT_TRUE(std::filesystem::exists(folder));
  const auto entry = std::filesystem::directory_iterator(folder);
  ASSERT_NE(entry, std::filesystem::directory_iterator());
  const std::string cached = file_text(entry->path());
  EXPECT_TRUE(cached.starts_with("{\"engine\":\"Fake 1.2\",\"start\":20,\"plies\":[{\"node\":0,\"cp\":-20,")) << cached;
  EXPECT_TRUE(cached.ends_with(",\"total\":2,\"done\":true,\"error\":null,\"start_mate\":false}")) << cached;

  press("w");
  EXPECT_EQ(view()->note, "Saved as g annotated.pgn, next to this file");
  const std::string annotated = file_text(root / "left" / "g annotated.pgn");
  EXPECT_EQ(annotated, "[White \"W\"]\n[Annotator \"Fake 1.2\"]\n\n"
                       "1. e4 {[%eval -0.20]} e5 {[%eval 0.20]} *\n");

  // Again: from the cache at once, without an engine.
  press("Esc");
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));
  std::filesystem::remove(fake.program());
  press("g");
  EXPECT_NE(screen_text().find("Fake 1.2: the game analysed, 0 moves marked"), std::string::npos);
}

// The review's evaluations under the board: the bar of the move on the
// board, the graph of the whole game with that move's column marked, and
// the moves that lose ground marked in the move list.
TEST_F(BoardEngineTest, ReviewShowsItsBarGraphAndMarks) {
  // The start, then after 1.e4 (Black to move, so Black's side), then after
  // 1…e5: e4 throws away three pawns and more.
  fake.write("go.1", "info depth 12 multipv 1 score cp 20 pv d2d4\ninfo depth 12 multipv 2 score cp 10 pv g1f3\n"
                     "bestmove d2d4\n");
  fake.write("go.2", "info depth 12 multipv 1 score cp 300 pv e7e5\nbestmove e7e5\n");
  fake.write("go.3", "info depth 12 multipv 1 score cp -300 pv g1f3\nbestmove g1f3\n");
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n\n1. e4 e5 *\n"));
  press("End");
  press("g");
  ASSERT_TRUE(shows_soon("Fake 1.2: the game analysed, 1 moves marked")) << screen_text();
  std::string text = screen_text();
  EXPECT_NE(text.find("1.e4?? e5"), std::string::npos) << text;
  EXPECT_NE(text.find("\u2502  \u22123.00 \u2588"), std::string::npos) << text;
  // Three entries (the start and two moves) in three columns: +0.20 a bit
  // above the middle, −3.00 low.
  EXPECT_NE(text.find("\u2502  \u2585\u2582\u2582"), std::string::npos) << text;

  // The column of the move on the board stands out, and follows the cursor.
  const term::Color marked = board_styles(app.looks().theme).highlight.bg.value();
  const auto graph_column_colours = [&] {
    term::Buffer buffer(term::Rect{0, 0, 160, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::vector<bool> out;
    for (std::uint16_t y = 0; y < 40; ++y) {
      if (buffer.row_text(y).find("\u2585\u2582\u2582") == std::string::npos) continue;
      std::uint16_t x = 0;
      while (x < 160 && std::string_view(buffer.at(x, y).symbol) != "\u2585") ++x;
      for (std::uint16_t i = 0; i < 3 && x + i < 160; ++i) out.push_back(buffer.at(x + i, y).bg == marked);
      break;
    }
    return out;
  };
  // White's share of the bar's 56 cells (the board's 66 columns less ten).
  const auto white_cells = [&] {
    term::Buffer buffer(term::Rect{0, 0, 160, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::size_t n = 0;
    for (const term::Cell& cell : buffer.cells()) n += cell.fg == term::Color::rgb(240, 240, 240) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(graph_column_colours(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(white_cells(), 13u);
  press("Home");
  EXPECT_EQ(graph_column_colours(), (std::vector<bool>{true, false, false}));
  EXPECT_NE(screen_text().find("\u2502  +0.20 \u2588"), std::string::npos) << screen_text();
  EXPECT_EQ(white_cells(), 29u);

  // The user's own line on the board: the review says nothing of it, so no
  // bar (the analysis is off) and no column marked.
  for (const char* key : {"m", "d", "4", "Enter"}) press(key);
  ASSERT_TRUE(view()->played);
  EXPECT_EQ(graph_column_colours(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(white_cells(), 0u);

  // Analysis on: the bar takes the first line's score of the user's line
  // (Black to move, so −0.20), and the engine's lines stand above the
  // review's line.
  press("a");
  ASSERT_TRUE(shows_soon("Fake 1.2 \u00b7 depth 12")) << screen_text();
  text = screen_text();
  EXPECT_NE(text.find("\u2502  \u22120.20 \u2588"), std::string::npos) << text;
  EXPECT_LT(text.find("Fake 1.2 \u00b7 depth 12"), text.find("Fake 1.2: the game analysed")) << text;
  EXPECT_EQ(graph_column_colours(), (std::vector<bool>{false, false, false}));
}

// Scores beyond ten pawns are the engine's centipawns, not mates: the bar
// shows them as the engine's panel does, the annotated game writes them as
// pawns, and a review read back from the cache keeps them; a mate stays a
// mate everywhere. Each case: the engine's score at the start (White to
// move) and after 1.e4 (Black to move, so the score turns to White's side).
TEST_F(BoardEngineTest, ScoresBeyondTenPawnsAreNoMates) {
  struct Case {
    const char* start_score;
    const char* start_bar;
    const char* after_score;
    const char* after_bar;
    const char* written;
  };
  const Case cases[] = {
      {"cp 1629", "+16.29", "cp 1605", "\u221216.05", "-16.05"},
      {"cp -1181", "\u221211.81", "cp -1097", "+10.97", "10.97"},
      {"cp 25000", "+250.00", "cp 0", "+0.00", "0.00"},
      {"mate 3", "#3", "mate 2", "#\u22122", "#-2"},
      {"mate -2", "#\u22122", "mate -3", "#3", "#3"},
  };
  // The bar's score text stands right-aligned in seven columns after the
  // board's frame.
  const auto bar = [](const std::string& score) {
    std::size_t columns = 0;
    for (unsigned char c : score) columns += (c & 0xC0) != 0x80 ? 1 : 0;
    return "\u2502" + std::string(7 - columns, ' ') + score + " \u2588";
  };
  const std::filesystem::path cache = root / "cache" / "quendral" / "chess";
  const std::filesystem::path annotated = root / "left" / "g annotated.pgn";
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n\n1. e4 *\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start_score) + " / " + c.after_score);
    std::filesystem::remove_all(cache);
    fake.write("go.1", std::string("info depth 10 score ") + c.start_score + " pv e2e4 e7e5\nbestmove e2e4\n");
    fake.write("go.2", std::string("info depth 10 score ") + c.after_score + " pv e7e5\nbestmove e7e5\n");
    // The game loaded again, without the review of the case before.
    press("Esc");
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));

    // The live analysis of the start.
    press("a");
    ASSERT_TRUE(shows_soon("Fake 1.2 \u00b7 depth 10")) << screen_text();
    EXPECT_NE(screen_text().find(bar(c.start_bar)), std::string::npos) << screen_text();
    press("a");

    press("g");
    ASSERT_TRUE(shows_soon("Fake 1.2: the game analysed")) << screen_text();
    EXPECT_NE(screen_text().find(bar(c.start_bar)), std::string::npos) << screen_text();
    press("End");
    EXPECT_NE(screen_text().find(bar(c.after_bar)), std::string::npos) << screen_text();

    press("w");
    const std::string text = file_text(annotated);
    EXPECT_NE(text.find(std::string("{[%eval ") + c.written + "]}"), std::string::npos) << text;
    std::filesystem::remove(annotated);

    // The same game again comes from the cache: an engine started now
    // would have no answer, so the bar can only take the kept review.
    std::filesystem::remove(fake.dir() / "go.1");
    std::filesystem::remove(fake.dir() / "go.2");
    press("Esc");
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));
    press("g");
    press("End");
    EXPECT_TRUE(shows_soon(bar(c.after_bar))) << screen_text();
    press("Home");
    EXPECT_TRUE(shows_soon(bar(c.start_bar))) << screen_text();
  }
}

// A move the game's annotator marked keeps that mark; the review's goes
// onto a move that carries only other symbols.
TEST_F(BoardEngineTest, ReviewMarksGiveWayToTheGamesOwn) {
  // The start even; after 1.e4 Black three pawns up; after 1…e5 White five
  // pawns up: both moves lose more than three pawns.
  fake.write("go.1", "info depth 12 score cp 20 pv d2d4\nbestmove d2d4\n");
  fake.write("go.2", "info depth 12 score cp 300 pv e7e5\nbestmove e7e5\n");
  fake.write("go.3", "info depth 12 score cp 500 pv g1f3\nbestmove g1f3\n");
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"W\"]\n\n1. e4 $2 e5 $14 *\n"));
  press("g");
  ASSERT_TRUE(shows_soon("Fake 1.2: the game analysed, 2 moves marked")) << screen_text();
  EXPECT_NE(screen_text().find("1.e4? e5?? \u2a72 *"), std::string::npos) << screen_text();
}

// PgUp and PgDn bring another game of the file onto the board: the review
// belongs to the game it was made of and goes with it, finished or still
// running.
constexpr const char* kThreeGames =
    "[White \"First\"]\n\n1. e4 e5 *\n\n"
    "[White \"Second\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O *\n\n"
    "[White \"Third\"]\n\n1. c4 *\n";

TEST_F(BoardEngineTest, AFinishedReviewStaysWithItsGameWhenPageDownShowsTheNext) {
  fake.write("go.1", "info depth 12 multipv 1 score cp 20 pv d2d4\ninfo depth 12 multipv 2 score cp 10 pv g1f3\n"
                     "bestmove d2d4\n");
  fake.write("go.2", "info depth 12 multipv 1 score cp 300 pv e7e5\nbestmove e7e5\n");
  fake.write("go.3", "info depth 12 multipv 1 score cp -300 pv g1f3\nbestmove g1f3\n");
  ASSERT_NO_FATAL_FAILURE(open_game(kThreeGames));
  press("End");
  press("g");
  ASSERT_TRUE(shows_soon("Fake 1.2: the game analysed, 1 moves marked")) << screen_text();
  ASSERT_NE(screen_text().find("1.e4?? e5"), std::string::npos) << screen_text();

  press("PgDn");
  ASSERT_TRUE(pump_until([&] { return view()->game && view()->game->record.tag("White") == "Second"; }));
  press("End");
  const std::string text = screen_text();
  EXPECT_NE(text.find("1.d4 d5 2.c4 e6"), std::string::npos) << text;
  EXPECT_EQ(text.find("1.d4?"), std::string::npos) << text;
  EXPECT_EQ(text.find("the game analysed"), std::string::npos) << text;
  EXPECT_EQ(text.find("\u22123.00"), std::string::npos) << text;
  EXPECT_EQ(text.find("\u2585\u2582\u2582"), std::string::npos) << text;

  press("w");
  EXPECT_EQ(view()->note, "Analyse the game first (g)");
  EXPECT_FALSE(std::filesystem::exists(root / "left" / "g annotated.pgn"));
}

TEST_F(BoardEngineTest, ARunningReviewStopsWhenPageDownShowsTheNextGame) {
  ASSERT_NO_FATAL_FAILURE(open_game(kThreeGames));
  press("PgDn");
  ASSERT_TRUE(pump_until([&] { return view()->game && view()->game->record.tag("White") == "Second"; }));
  // Each position takes the engine a fifth of a second: the eleven of the
  // second game two seconds and more.
  fake.write("go_delay", "0.2");
  press("g");
  ASSERT_TRUE(shows_soon("Analysing the game: 1 of 10 moves")) << screen_text();

  press("PgDn");
  ASSERT_TRUE(pump_until([&] { return view()->game && view()->game->record.tag("White") == "Third"; }));
  EXPECT_EQ(screen_text().find("Analysing the game"), std::string::npos) << screen_text();
  // Longer than the whole review would take: the engine was told to stop
  // and was not asked for the rest of the positions.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(pump_until([] { return true; }));
  const std::string text = screen_text();
  EXPECT_EQ(text.find("Analysing the game"), std::string::npos) << text;
  EXPECT_EQ(text.find("the game analysed"), std::string::npos) << text;
  std::istringstream log(fake.read("input.log"));
  std::size_t asked = 0;
  for (std::string line; std::getline(log, line);) asked += line.starts_with("go ") ? 1 : 0;
  EXPECT_GE(asked, 1u);
  EXPECT_LT(asked, 11u);
  press("w");
  EXPECT_EQ(view()->note, "Analyse the game first (g)");
}

// The engine the user named is the one said to be missing, though
// Stockfish may be there.
TEST_F(BoardEngineTest, MissingEngineIsSaidInsteadOfLines) {
  app.looks().config.chess.engine = " nosuchengine ";
  ASSERT_NO_FATAL_FAILURE(open_game("1. e4 *\n"));
  press("a");
  ASSERT_TRUE(shows_soon("Chess engine nosuchengine was not found")) << screen_text();
  press("g");
  ASSERT_TRUE(pump_until([&] { return view()->note && view()->note->starts_with("Chess engine nosuchengine was not found"); }));
}

// A move that cannot be played leaves no position: the panel says so
// rather than waiting for an engine that was never asked, and comes back
// to the analysis on a position that can be shown.
TEST_F(BoardEngineTest, AMoveThatCannotBePlayedHasNothingToAnalyse) {
  ASSERT_NO_FATAL_FAILURE(open_game("1. e4 e5 2. Nf3 Qxz9 *\n"));
  press("End");
  press("a");
  ASSERT_TRUE(pump_until([&] { return view()->engine && view()->engine->choice; }));
  EXPECT_NE(screen_text().find("No position to analyse here"), std::string::npos) << screen_text();
  EXPECT_EQ(screen_text().find("The engine is thinking"), std::string::npos) << screen_text();
  EXPECT_EQ(fake.read("input.log").find("go "), std::string::npos);
  press("Left");
  press("Left");
  ASSERT_TRUE(shows_soon("Fake 1.2 · depth 12")) << screen_text();
}

TEST_F(BoardEngineTest, PositionSearchListsTheGamesTheHelperNames) {
  const std::filesystem::path cache = root / "helper-cache";
  std::filesystem::create_directories(cache);
  std::vector<std::optional<std::vector<helper::Reply::Games::Game>>> answers = {
      std::vector<helper::Reply::Games::Game>{{"/x/g.pgn", 3}}, std::vector<helper::Reply::Games::Game>{}, std::nullopt};
  std::size_t asked = 0;
  testing::FakeHelper fake_helper(cache, [&](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    std::string line;
    (void)helper::write_reply_json(helper::Reply{helper::Reply::Games{answers[std::min(asked++, answers.size() - 1)]}},
                                   line);
    return line;
  });
  ASSERT_NO_FATAL_FAILURE(open_game("1. e4 *\n"));
  press("p");  // no helper yet: nothing happens
  EXPECT_FALSE(view()->note);
  app.session().helper = helper::make_helper_client(app.looks().config.search, cache, nullptr, [] { return false; });
  press("p");
  ASSERT_TRUE(shows_soon("Games that reach this position: 1")) << screen_text();
  EXPECT_NE(screen_text().find("g.pgn · game 4"), std::string::npos);
  // The hint line names the keys of the list, and the board's again after.
  EXPECT_NE(screen_text().find("↑↓ choose · Enter open · Esc back"), std::string::npos) << screen_text();
  press("Esc");
  EXPECT_FALSE(view()->engine->positions.hits);
  EXPECT_NE(screen_text().find("a engine · b best move"), std::string::npos) << screen_text();
  press("p");
  ASSERT_TRUE(pump_until([&] { return view()->note == "No game in the search store reaches this position"; }));
  press("p");
  ASSERT_TRUE(pump_until([&] { return view()->note == "Find this position needs words in files: Settings → Finding files"; }));
}

// A long list of hits scrolls with the choice, which ↓ and PgUp/PgDn move;
// a hit in the file on the board says who played the game.
TEST_F(BoardEngineTest, PositionHitsScrollWithTheChoiceAndNameTheGamesOfThisFile) {
  const std::filesystem::path cache = root / "helper-cache";
  std::filesystem::create_directories(cache);
  std::vector<helper::Reply::Games::Game> games{{root / "left" / "g.pgn", 1}};
  for (std::uint32_t i = 0; i < 99; ++i) games.push_back({"/x/other.pgn", i + 1});
  testing::FakeHelper fake_helper(cache, [&](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    std::string line;
    (void)helper::write_reply_json(helper::Reply{helper::Reply::Games{games}}, line);
    return line;
  });
  ASSERT_NO_FATAL_FAILURE(open_game("[White \"Ann\"]\n[Black \"Bo\"]\n[Result \"1-0\"]\n[Date \"2020.01.02\"]\n\n"
                                    "1. e4 1-0\n\n"
                                    "[White \"Cy\"]\n[Black \"Di\"]\n[Result \"0-1\"]\n[Date \"2021.03.04\"]\n\n"
                                    "1. e4 0-1\n"));
  ASSERT_TRUE(pump_until([&] { return view()->list->progress.done; }));
  app.session().helper = helper::make_helper_client(app.looks().config.search, cache, nullptr, [] { return false; });
  press("p");
  ASSERT_TRUE(shows_soon("Games that reach this position: 100")) << screen_text();
  EXPECT_NE(screen_text().find("g.pgn · game 2 · Cy – Di 0-1 2021.03.04"), std::string::npos) << screen_text();

  // The hit in the highlight style, read from the screen.
  const term::Color marked = board_styles(app.looks().theme).highlight.bg.value();
  const auto chosen = [&] {
    term::Buffer buffer(term::Rect{0, 0, 160, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    for (std::uint16_t y = 0; y < 40; ++y) {
      const std::string row = buffer.row_text(y);
      const std::size_t at = row.find(".pgn · game ");
      if (at == std::string::npos) continue;
      std::uint16_t x = 0;
      while (x < 160 && std::string_view(buffer.at(x, y).symbol) != "\u00b7") ++x;
      if (x < 160 && buffer.at(x, y).bg == marked) return row.substr(row.rfind(' ', at) + 1, row.find("  ", at) - row.rfind(' ', at) - 1);
    }
    return std::string("none");
  };
  EXPECT_EQ(chosen(), "g.pgn · game 2 · Cy – Di 0-1 2021.03.04");
  for (int i = 0; i < 60; ++i) press("Down");
  EXPECT_EQ(chosen(), "other.pgn · game 61") << screen_text();
  EXPECT_EQ(screen_text().find("g.pgn · game 2"), std::string::npos) << screen_text();
  press("PgDn");
  EXPECT_EQ(chosen(), "other.pgn · game 81");
  press("PgDn");
  press("PgDn");
  EXPECT_EQ(chosen(), "other.pgn · game 100");
  press("PgUp");
  EXPECT_EQ(chosen(), "other.pgn · game 80");
  for (int i = 0; i < 5; ++i) press("PgUp");
  EXPECT_EQ(chosen(), "g.pgn · game 2 · Cy – Di 0-1 2021.03.04");
}

// Enter on a game of another file opens that file's board at the game.
TEST_F(BoardEngineTest, PositionSearchOpensAGameOfAnotherFile) {
  const std::filesystem::path other = root / "left" / "h.pgn";
  touch(other, "[White \"First\"]\n\n1. d4 *\n\n[White \"Second\"]\n\n1. e4 e5 *\n");
  const std::filesystem::path cache = root / "helper-cache";
  std::filesystem::create_directories(cache);
  testing::FakeHelper fake_helper(cache, [&](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    std::string line;
    const std::vector<helper::Reply::Games::Game> games{{other, 1}};
    (void)helper::write_reply_json(helper::Reply{helper::Reply::Games{games}}, line);
    return line;
  });
  ASSERT_NO_FATAL_FAILURE(open_game("1. e4 *\n"));
  app.session().helper = helper::make_helper_client(app.looks().config.search, cache, nullptr, [] { return false; });
  press("p");
  ASSERT_TRUE(shows_soon("h.pgn · game 2")) << screen_text();
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return view() && view()->path == other.string() && view()->game.has_value(); }))
      << screen_text();
  EXPECT_EQ(view()->game->record.tag("White").value_or(""), "Second");
  EXPECT_FALSE(view()->note);

  // A file the store still names but that is gone says why on the status line.
  std::filesystem::remove(other);
  press("p");
  ASSERT_TRUE(shows_soon("h.pgn · game 2")) << screen_text();
  app.input().status_line.reset();
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return app.input().status_line.has_value(); }));
  EXPECT_NE(app.input().status_line->find("h.pgn"), std::string::npos) << *app.input().status_line;
}

}  // namespace
}  // namespace quendral
