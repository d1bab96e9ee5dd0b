// A games file in the board view as the user reaches it: Alt+K lists its
// games while they are read, the keys filter and sort the list on a job,
// Enter reads one game onto the board, and the moves step through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/boards/board_screen.h"
#include "app/boards/game_list.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/term/buffer.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/boards/board_view_fixture.h"
#include "tests/commands/commands_fixture.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

constexpr const char* kTwoGames =
    "[Event \"Club\"]\n[White \"Anna\"]\n[Black \"Bert\"]\n[Result \"1-0\"]\n[Date \"1995.03.01\"]\n"
    "[WhiteElo \"2100\"]\n\n1. d4 d5 2. c4 (2. Nf3 Nf6) e6 {solid} 1-0\n\n"
    "[Event \"Club\"]\n[White \"Cora\"]\n[Black \"Anna\"]\n[Result \"0-1\"]\n[Date \"2001.05.02\"]\n\n"
    "1. e4 e5 0-1\n";

class GameListViewTest : public testing_boards::BoardViewFixture {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
  }
  void open(const std::string& name, const std::string& content) {
    touch(root / "left" / name, content);
    ASSERT_NO_FATAL_FAILURE(open_written(name));
  }
  // Alt+K on a file of the left panel already written, once it is listed.
  void open_written(const std::string& name) {
    app.panels()[0].entries = {file(root / "left", name, std::filesystem::file_size(root / "left" / name))};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    ASSERT_TRUE(pump_until([&] { return view() && view()->list && view()->list->progress.done && !view()->list->refilter_running; }))
        << app.input().status_line.value_or("");
  }
  void type(std::string_view text) {
    for (char c : text) route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  }
  void settle() {
    ASSERT_TRUE(pump_until([&] { return !view()->list->refilter_running && !view()->list->loading && !view()->list->load_wanted; }));
  }
  std::string screen() {
    term::Buffer buffer(term::Rect{0, 0, 120, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string text;
    for (std::uint16_t y = 0; y < 40; ++y) text += buffer.row_text(y) + "\n";
    return text;
  }
  bool shows(const std::string& text, std::uint16_t width = 120, std::uint16_t height = 40) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    for (std::uint16_t y = 0; y < height; ++y)
      if (buffer.row_text(y).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(GameListViewTest, ListsFiltersAndOpensGames) {
  open("g.pgn", kTwoGames);
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(shows("Games: 2 of 2 · sorted by # ↑"));
  EXPECT_TRUE(shows("Anna"));
  // Years: one year, an open end, and a text that clears both bounds.
  const struct {
    const char* typed;
    std::size_t rows;
  } years[] = {{"1995", 1}, {"1990-", 2}, {"-1999", 1}, {"70000", 2}, {" 2001 - ", 1}};
  for (const auto& y : years) {
    press("y");
    for (int i = 0; i < 12; ++i) press("Backspace");
    type(y.typed);
    press("Enter");
    settle();
    EXPECT_EQ(view()->list->shown.size(), y.rows) << y.typed;
  }
  press("c");
  settle();
  // "r" cycles the result filter; the status line names it.
  press("r");
  settle();
  EXPECT_EQ(view()->list->shown.size(), 1u);
  EXPECT_TRUE(shows("Result 1-0"));
  for (int i = 0; i < 3; ++i) press("r");
  settle();
  EXPECT_EQ(view()->list->shown.size(), 2u);
  press("S");
  // The status line names the new order at once; until its rows are in,
  // the note line says they are coming.
  EXPECT_TRUE(shows("sorted by # ↓"));
  EXPECT_TRUE(shows("Loading…"));
  settle();
  EXPECT_FALSE(shows("Loading…"));
  EXPECT_TRUE(shows("sorted by # ↓"));
  EXPECT_EQ(view()->list->shown.front(), 1u);
  press("S");
  settle();

  press("Enter");
  settle();
  ASSERT_TRUE(view()->game);
  EXPECT_TRUE(shows("White to move"));
  EXPECT_TRUE(shows("Game 1 of 2"));
  EXPECT_TRUE(shows("Anna (2100) – Bert  1-0"));
  press("Right");
  press("Right");
  press("Right");  // 2.c4
  press("Down");   // the variation 2.Nf3
  EXPECT_EQ(view()->game->record.nodes[*view()->node].san, "Nf3");
  press("m");
  type("e6");  // not the game's own 2…Nf6: a line of the user's own
  press("Enter");
  ASSERT_TRUE(view()->played);
  EXPECT_TRUE(shows("Your line, played on from 2.♘f3:"));
  // ← at the line's branch goes back into the game.
  press("Left");
  press("Left");
  EXPECT_FALSE(view()->played->cursor);
  EXPECT_EQ(view()->game->record.nodes[*view()->node].san, "d5");
  // PgDn on the last game reloads it.
  press("PageDown");
  settle();
  EXPECT_TRUE(shows("Game 2 of 2"));
  press("PageDown");
  settle();
  EXPECT_TRUE(shows("Game 2 of 2"));
  EXPECT_FALSE(view()->node);
  press("Esc");
  EXPECT_FALSE(view()->game);
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

// Thirty games, W01 to W30, their results 1-0, 0-1 and 1/2-1/2 in turn.
std::string thirty_games() {
  static const char* const results[] = {"1-0", "0-1", "1/2-1/2"};
  std::string text;
  for (int i = 0; i < 30; ++i) {
    const std::string n = (i < 9 ? "0" : "") + std::to_string(i + 1);
    text += "[White \"W" + n + "\"]\n[Black \"B" + n + "\"]\n[Result \"" + results[i % 3] + "\"]\n\n1. e4 e5 " +
            results[i % 3] + "\n\n";
  }
  return text;
}

// Keys typed in one burst after a filter or sort key move over the rows
// that key gives, from its first row, however late the filtering answers.
TEST_F(GameListViewTest, KeysAfterAFilterKeyMoveOverItsRows) {
  // The keys, each pressed at once after the one before it.
  const auto burst = [&](std::string_view keys) {
    for (std::size_t at = 0; at < keys.size();) {
      const std::size_t end = std::min(keys.find(' ', at), keys.size());
      press(std::string(keys.substr(at, end - at)));
      at = end + 1;
    }
  };
  const auto answered = [&] {
    return pump_until([&] {
      const GameListState& list = *view()->list;
      return !list.refilter_wanted && !list.refilter_running && !list.loading && !list.load_wanted;
    });
  };
  const struct {
    const char* before;  // typed and answered first
    const char* keys;
    std::uint32_t game;  // the game under the cursor after the keys (from 0)
    std::size_t row;
  } cases[] = {
      {"", "S End", 0, 29},
      {"", "s End", 29, 29},
      {"", "S Down Down", 27, 2},
      {"", "r End", 27, 9},
      {"", "r Down Down", 6, 2},
      {"r", "c End", 29, 29},
      {"", "/ w 2 Enter Down Down", 21, 2},
      {"", "S PageDown Up Home Down", 28, 1},
      {"", "r r PageDown", 28, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " | " + c.keys);
    app.screens().modal.reset();
    ASSERT_NO_FATAL_FAILURE(open("thirty.pgn", thirty_games()));
    burst(c.before);
    ASSERT_TRUE(answered());
    burst(c.keys);
    ASSERT_TRUE(answered());
    const GameListState& list = *view()->list;
    ASSERT_LT(list.list_row, list.shown.size());
    EXPECT_EQ(list.list_row, c.row);
    EXPECT_EQ(list.shown[list.list_row], c.game);
  }
  // Enter opens the first row of the new order.
  app.screens().modal.reset();
  open("thirty.pgn", thirty_games());
  burst("S Enter");
  ASSERT_TRUE(answered());
  ASSERT_TRUE(view()->game);
  EXPECT_TRUE(shows("Game 30 of 30"));
}

// The file cut short from outside while its list is open: a game listed
// beyond the cut is no longer in it. Enter on it says so and leaves the list
// on screen, with no empty game put on the board as if it were that game; a
// game before the cut still opens. A compressed file rewritten shorter ends
// its text before the game alike.
TEST_F(GameListViewTest, AGameCutFromTheFileIsSaidToBeGone) {
  const std::string text = thirty_games();
  const std::string shorter = text.substr(0, text.size() * 3 / 10);
  const std::filesystem::path left = root / "left";
  const struct {
    const char* name;
    bool gzip;
  } files[] = {{"cut.pgn", false}, {"cut.pgn.gz", true}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    app.screens().modal.reset();
    const std::filesystem::path path = left / f.name;
    const auto write = [&](const std::string& games) {
      if (!f.gzip) return touch(path, games);
      touch(left / "plain.txt", games);
      ASSERT_EQ(std::system(("gzip -c '" + (left / "plain.txt").string() + "' > '" + path.string() + "'").c_str()), 0);
    };
    ASSERT_NO_FATAL_FAILURE(write(text));
    ASSERT_NO_FATAL_FAILURE(open_written(f.name));
    ASSERT_EQ(view()->list->progress.count, 30u);
    if (f.gzip) ASSERT_NO_FATAL_FAILURE(write(shorter));
    else std::filesystem::resize_file(path, shorter.size());

    press("End");
    press("Enter");
    settle();
    EXPECT_FALSE(view()->game);
    EXPECT_TRUE(shows("Game 30 could not be read: the file changed"));
    EXPECT_TRUE(shows("Games: 30 of 30"));
    EXPECT_TRUE(shows(" W30 "));

    press("Home");
    press("Enter");
    settle();
    ASSERT_TRUE(view()->game);
    EXPECT_TRUE(shows("Game 1 of 30"));
    EXPECT_TRUE(shows("W01 – B01  1-0"));
  }
}

// The quit key closes the view from the list, a game's board and the move
// picker; in a filter prompt it is a key of the prompt.
TEST_F(GameListViewTest, QuitClosesTheViewOutsideAPrompt) {
  app.looks().key_map = build_key_map(default_key_table()).value();
  const std::vector<std::vector<std::string>> modes = {{}, {"Enter"}, {"Enter", "Right", "m"}};
  for (const auto& keys : modes) {
    SCOPED_TRACE(keys.size());
    app.screens().modal.reset();
    ASSERT_NO_FATAL_FAILURE(open("g.pgn", kTwoGames));
    for (const std::string& key : keys) {
      press(key);
      settle();
    }
    press("F10");
    EXPECT_EQ(view(), nullptr);
  }
  open("g.pgn", kTwoGames);
  press("/");
  type("An");
  press("F10");
  ASSERT_NE(view(), nullptr);
  ASSERT_TRUE(view()->list->prompt);
  EXPECT_EQ(view()->list->prompt->text, "An");
  EXPECT_TRUE(shows("Player: An"));
  press("Enter");
  settle();
  EXPECT_EQ(view()->list->shown.size(), 2u);
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

// A file of tens of thousands of games, handed to the list many rows at a
// time: every row shown, found or opened is its own game's, the last ones
// and those where one hand-over meets the next as well as the first.
// The list's heading names the sides as each game names them.
TEST_F(GameListViewTest, TheHeadingNamesEachGamesSides) {
  const struct {
    const char* name;
    const char* content;
    const char* first;
    const char* second;
  } files[] = {
      {"c.pgn", kTwoGames, "White", "Black"},
      {"x.pgn", "[Game \"Chinese Chess\"]\n[Red \"Ann\"]\n[Black \"Bea\"]\n\n1. h2e2 h9g7 *\n", "Red", "Black"},
      {"s.csa", "V2.2\nN+Alpha\nN-Beta\nPI\n+\n+7776FU\n", "Sente", "Gote"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    app.screens().modal.reset();
    ASSERT_NO_FATAL_FAILURE(open(f.name, f.content));
    term::Buffer buffer(term::Rect{0, 0, 120, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string heading;
    for (std::uint16_t y = 0; y < 40 && heading.empty(); ++y)
      if (buffer.row_text(y).find("Elo") != std::string::npos) heading = buffer.row_text(y);
    const std::size_t first = heading.find(std::string(" ") + f.first + " ");
    const std::size_t second = heading.find(std::string(" ") + f.second + " ");
    EXPECT_NE(first, std::string::npos) << heading;
    EXPECT_LT(first, second) << heading;
  }
}

TEST_F(GameListViewTest, EveryRowOfALongListIsItsOwnGame) {
  constexpr int kGames = 20000;
  std::string text;
  for (int i = 1; i <= kGames; ++i)
    text += "[Event \"E\"]\n[White \"W" + std::to_string(i) + "\"]\n[Black \"B" + std::to_string(i % 7) +
            "\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
  open("many.pgn", text);
  EXPECT_TRUE(shows("Games: 20000 of 20000"));
  EXPECT_EQ(view()->list->shown.size(), static_cast<std::size_t>(kGames));
  for (const int game : {4096, 8192, 8193, 16385, kGames}) {
    SCOPED_TRACE(game);
    press("/");
    type("W" + std::to_string(game));
    press("Enter");
    settle();
    ASSERT_EQ(view()->list->shown, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(game - 1)}));
    EXPECT_TRUE(shows(" W" + std::to_string(game) + " "));
    press("Enter");
    settle();
    EXPECT_TRUE(shows("Game " + std::to_string(game) + " of 20000"));
    EXPECT_TRUE(shows("W" + std::to_string(game) + " – B" + std::to_string(game % 7) + "  1-0"));
    press("Esc");
    press("c");
    settle();
  }
  // The file's order backwards starts at its last game.
  press("S");
  settle();
  EXPECT_EQ(view()->list->shown.front(), static_cast<std::uint32_t>(kGames - 1));
  EXPECT_EQ(view()->list->shown.back(), 0u);
}

// "e.p." after an en passant capture, as many files write it, is a remark
// on that move: the list counts the game's moves without it, and every
// move after it stays on its own side and is played on the board.
TEST_F(GameListViewTest, EnPassantRemarkIsNoMove) {
  for (const char* remark : {"e.p.", "e.p"}) {
    SCOPED_TRACE(remark);
    open("ep.pgn", std::string("[White \"Eva\"]\n[Black \"Per\"]\n[Result \"1/2-1/2\"]\n\n"
                               "1. e4 d5 2. e5 f5 3. exf6 ") +
                       remark + " Nxf6 4. Nf3 e6 5. Be2 Be7 6. O-O O-O 1/2-1/2\n");
    term::Buffer buffer(term::Rect{0, 0, 120, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string row;
    for (std::uint16_t y = 0; y < 40 && row.empty(); ++y)
      if (buffer.row_text(y).find("Eva") != std::string::npos) row = buffer.row_text(y);
    EXPECT_NE(row.find(" 6 "), std::string::npos) << row;
    EXPECT_EQ(row.find(" 7 "), std::string::npos) << row;
    press("Enter");
    settle();
    ASSERT_TRUE(view()->game);
    press("End");
    const chess::GameRecord& record = view()->game->record;
    ASSERT_EQ(record.nodes.size(), 12u);
    EXPECT_FALSE(record.error_note) << *record.error_note;
    const chess::MoveNode& last = record.nodes[*view()->node];
    EXPECT_EQ(last.san, "O-O");
    EXPECT_EQ(last.move_number, 6u);
    EXPECT_FALSE(last.white);
    EXPECT_TRUE(last.fen_after);
    EXPECT_FALSE(shows("could not be played"));
    press("Esc");
    press("Esc");
  }
}

// A FEN tag's move number reads up to 4294967295, the most a move number
// holds; a larger counter is named as the reason the game stands at the
// standard start, rather than the first move that then fails.
TEST_F(GameListViewTest, AFenTagReadsItsCountersUpToTheMostAMoveNumberHolds) {
  struct Case {
    std::string counters;
    std::string first_move;  // in the move list; empty: the FEN does not read
    std::string note;
  } cases[] = {
      {"0 70000", "70000.Rh2 Kb8", ""},
      {"0 2147483647", "2147483647.Rh2 Kb8", ""},
      {"0 4294967295", "4294967295.Rh2 Kb8", ""},
      {"0 4294967296", "", "move number 4294967296 is above 4294967295"},
      {"0 99999999999999999999", "", "move number 99999999999999999999 is above 4294967295"},
      {"4294967296 1", "", "half-move count 4294967296 is above 4294967295"},
  };
  app.looks().config.chess.notation = "letters";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counters);
    open("fen.pgn", "[White \"Ida\"]\n[FEN \"k7/8/8/8/8/8/8/K6R w - - " + c.counters + "\"]\n\n1. Rh2 Kb8 *\n");
    press("Enter");
    settle();
    ASSERT_TRUE(view()->game);
    if (c.note.empty()) {
      EXPECT_FALSE(view()->note) << *view()->note;
      EXPECT_TRUE(shows(c.first_move)) << screen();
      EXPECT_EQ(view()->game->record.start_fen, "k7/8/8/8/8/8/8/K6R w - - " + c.counters);
    } else {
      ASSERT_TRUE(view()->note);
      EXPECT_NE(view()->note->find(c.note), std::string::npos) << *view()->note;
      EXPECT_TRUE(shows(*view()->note));
      EXPECT_FALSE(shows("could not be played"));
    }
    press("Esc");
    press("Esc");
  }
}

TEST(GameListColumns, WidthsFollowTheKind) {
  EXPECT_EQ(game_list_opening_width(GameFileKind::Chess, 80), 9u);
  EXPECT_EQ(game_list_opening_width(GameFileKind::Bridge, 45), 6u);
  EXPECT_EQ(game_list_opening_width(GameFileKind::Draughts, 120), 0u);
}

}  // namespace
}  // namespace quendral
