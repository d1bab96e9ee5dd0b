// The chess board drawn as the terminal's own pictures, reached as the user
// reaches it: a terminal that answers the picture query (kitty graphics or
// sixel), Alt+K on a games file and Enter on a game; what the frame writes
// to the terminal shows the pictures, and every failure shows characters.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/boards/board_screen.h"
#include "app/boards/game_list_state.h"
#include "app/boards/go_view.h"
#include "app/commands/dialog_keys.h"
#include "app/term/board_pictures.h"
#include "app/commands/dispatch.h"
#include "app/term/buffer.h"
#include "app/term/diff.h"
#include "app/term/event_reader.h"
#include "app/term/picture_detection.h"
#include "core/config/key_chord.h"
#include "tests/boards/board_view_fixture.h"
#include "tests/commands/commands_fixture.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

constexpr const char* kGame = "[White \"Anna\"]\n[Black \"Bert\"]\n\n1. e4 e5 *\n";
constexpr std::string_view kKittyAnswers = "\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;22c";
constexpr std::string_view kSixelAnswers = "\x1b[6;16;8t\x1b[?62;4;22c";

class BoardPicturesTest : public testing_boards::BoardViewFixture {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    in_r = p[0];
    in_w = p[1];
    reader.emplace(in_r);
  }
  void TearDown() override {
    app.screens().modal.reset();  // the view lets go of its pictures first
    set_ui_terminal(std::nullopt);
    close(in_r);
    close(in_w);
    CommandsTest::TearDown();
  }
  // The UI runs on a terminal that will give `answers` to the query.
  void start_ui(std::string_view answers, std::string term = "xterm-kitty") {
    if (!answers.empty()) {
      ASSERT_EQ(write(in_w, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    }
    UiTerminal ui;
    ui.input = &*reader;
    ui.write = [this](std::string_view text) {
      written += text;
      return writes_work;
    };
    ui.window = [] { return std::array<unsigned, 4>{120, 40, 0, 0}; };
    ui.environment = [term] { return PictureTerminal{.term = term, .term_program = ""}; };
    ui.answer_wait = std::chrono::milliseconds(300);
    set_ui_terminal(std::move(ui));
  }
  // Alt+K on a games file of one game, then Enter on it.
  void open_game(const std::string& pieces = "auto", bool enter = true, const std::string& name = "g.pgn",
                 const std::string& content = kGame) {
    app.looks().config.chess.pieces = pieces;
    touch(root / "left" / name, content);
    app.panels()[0].entries = {file(root / "left", name, content.size())};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    ASSERT_TRUE(pump_until([&] { return view() && view()->list && view()->list->progress.done; }))
        << app.input().status_line.value_or("");
    ASSERT_TRUE(pump_until([&] { return !view()->list->refilter_running; }));
    if (!enter) return;
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return view()->game && !view()->list->loading && !view()->list->load_wanted; }));
  }
  // Draws a 120 × 40 frame and gives what the flush writes for it after the
  // frame before.
  std::string flush_frame() {
    term::Buffer next(term::Rect{0, 0, 120, 40});
    app.screens().modal->screen().draw(next, next.area(), app);
    std::string out = term::render_diff(shown, next, false);
    shown = std::move(next);
    last_rows.clear();
    for (std::uint16_t y = 0; y < 40; ++y) last_rows.push_back(shown.row_text(y));
    return out;
  }
  bool frame_shows(std::string_view text) const {
    return std::any_of(last_rows.begin(), last_rows.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
  // The figurines under the pictures.
  bool frame_has_figurines() const { return frame_shows("♚") && frame_shows("♞"); }

  int in_r = -1, in_w = -1;
  std::optional<term::EventReader> reader;
  std::string written;
  bool writes_work = true;
  term::Buffer shown{term::Rect{0, 0, 120, 40}};
  std::vector<std::string> last_rows;
};

TEST_F(BoardPicturesTest, KittyTerminalGetsEachPieceOnceAndPlacesItByCells) {
  start_ui(kKittyAnswers);
  open_game();
  ASSERT_EQ(view()->pictures, GlyphLevel::Pictures);
  const std::size_t queries = written.size();
  const std::string frame = flush_frame();
  const std::string sent = written.substr(queries);
  // The start position holds 12 kinds of piece, each on both colours of
  // square after 1.e4 e5 … but never one picture twice.
  const auto count = [](std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const std::size_t pictures = count(sent, "a=T,U=1,f=100,i=");
  EXPECT_GE(pictures, 12u);
  EXPECT_LE(pictures, 24u);
  EXPECT_NE(sent.find(",c=8,r=4,q=2,m="), std::string::npos);  // squares of 8 × 4 cells at 120 × 40
  // 32 pieces of 32 cells each are placed by their placeholder character.
  EXPECT_EQ(count(frame, "\U0010EEEE"), 32u * 32u);
  EXPECT_FALSE(view()->note);

  // The next frame sends nothing again; leaving the game deletes the pictures.
  flush_frame();
  EXPECT_EQ(count(written.substr(queries), "a=T,U=1,f=100,i="), pictures);
  app.screens().modal.reset();
  EXPECT_EQ(count(written.substr(queries), "a=d,d=I,i="), pictures);
}

TEST_F(BoardPicturesTest, OtherGamesPlaceEachPieceOnItsPointOrSquare) {
  // At 120 × 40 the board's area starts at column 2, row 1 of the frame.
  struct Case {
    const char* name;
    const char* content;
    std::size_t pieces;
    std::uint16_t x, y;  // the top left cell of one piece's picture in the frame
    std::uint16_t columns, rows;
  };
  const Case cases[] = {
      // Squares of 6 × 3; black's man on square 1 stands in the second
      // column of the top row.
      {"g.pdn", "[GameType \"20\"]\n[White \"Ada\"]\n[Black \"Bo\"]\n\n1. 32-28 *\n", 40, 2 + 6, 1, 6, 3},
      // Points of 7 × 3 under the line of file numbers; red's cannon on the
      // eighth rank, second file.
      {"x.pgn", "[Variant \"xiangqi\"]\n[Red \"Ann\"]\n[Black \"Bea\"]\n\n1. h2e2 *\n", 32, 2 + 7, 1 + 7 * 3 + 1,
       7, 3},
      // Points of 6 × 3 under the hand and the file numbers; sente's bishop
      // on the eighth rank, second file.
      {"g.kif", "先手：Alpha\n後手：Beta\n手数----指手---------消費時間--\n   1 ７六歩(77)   ( 0:01/00:00:01)\n", 40,
       2 + 6, 1 + 7 * 3 + 2, 6, 3},
  };
  const std::string corner = "\U0010EEEE\u0305\u0305";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_ui(kKittyAnswers);
    open_game("pictures", true, c.name, c.content);
    ASSERT_EQ(view()->pictures, GlyphLevel::Pictures);
    EXPECT_FALSE(view()->note);
    std::vector<PicturePlacement> made;
    const auto render = view()->terminal_pictures->render;
    view()->terminal_pictures->render = [&](const PicturePlacement& p, std::uint16_t w, std::uint16_t h) {
      made.push_back(p);
      return render(p, w, h);
    };
    shown = term::Buffer{term::Rect{0, 0, 120, 40}};
    flush_frame();
    std::size_t corners = 0;
    for (std::uint16_t y = 0; y < 40; ++y)
      for (std::uint16_t x = 0; x < 120; ++x) corners += shown.at(x, y).symbol.view() == corner;
    EXPECT_EQ(corners, c.pieces);
    EXPECT_EQ(shown.at(c.x, c.y).symbol.view(), corner);
    EXPECT_EQ(shown.at(c.x + c.columns - 1, c.y + c.rows - 1).symbol.view().substr(0, 4), "\U0010EEEE");
    EXPECT_NE(shown.at(c.x + c.columns, c.y + c.rows - 1).symbol.view().substr(0, 4), "\U0010EEEE");  // an empty neighbour
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made[0].columns, c.columns);
    EXPECT_EQ(made[0].rows, c.rows);
    if (std::string_view(c.name) == "g.kif") {  // gote's tiles turned, sente's not
      EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const auto& p) { return p.rotated; }));
      EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const auto& p) { return !p.rotated; }));
    }
    if (std::string_view(c.name) == "x.pgn") {  // the grid drawn behind each disc
      EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](const auto& p) { return p.lines != 0; }));
    }
    app.screens().modal.reset();
    set_ui_terminal(std::nullopt);
  }
}

TEST_F(BoardPicturesTest, GoStonesArePicturesWhereTheTerminalShowsThem) {
  const std::string game = "(;SZ[9];B[ee];W[ii])";
  const auto open_go = [&](const std::string& pieces) {
    app.looks().config.chess.pieces = pieces;
    touch(root / "left" / "g.sgf", game);
    app.panels()[0].entries = {file(root / "left", "g.sgf", game.size())};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    modal::GoScreen* screen = nullptr;
    pump_until([&] {
      screen = app.screens().modal ? app.screens().modal->as<modal::GoScreen>() : nullptr;
      return screen != nullptr;
    });
    return screen ? &screen->view : nullptr;
  };
  {  // "pictures" on a terminal that shows none: the note, and block stones.
    start_ui("", "linux");
    GoView* go = open_go("pictures");
    ASSERT_NE(go, nullptr);
    EXPECT_NE(go->level, GlyphLevel::Pictures);
    EXPECT_EQ(go->message, "This terminal shows no pictures: the pieces are drawn from block characters.");
    app.screens().modal.reset();
    set_ui_terminal(std::nullopt);
  }
  start_ui(kKittyAnswers);
  GoView* go = open_go("pictures");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->level, GlyphLevel::Pictures);
  EXPECT_FALSE(go->message);
  ASSERT_TRUE(pump_until([&] { return go_view_snapshot(*go).finished; }));
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return go->game && !go->loading && !go->load_wanted; }));
  press("End");
  std::vector<PicturePlacement> made;
  const auto render = go->terminal_pictures->render;
  go->terminal_pictures->render = [&](const PicturePlacement& p, std::uint16_t w, std::uint16_t h) {
    made.push_back(p);
    return render(p, w, h);
  };
  flush_frame();
  // At 120 × 40 the points are 7 × 3 from column 7, row 2 of the frame:
  // black's E5 and white's J1, the last move, each one picture.
  const std::string corner = "\U0010EEEE\u0305\u0305";
  std::size_t corners = 0;
  for (std::uint16_t y = 0; y < 40; ++y)
    for (std::uint16_t x = 0; x < 120; ++x) corners += shown.at(x, y).symbol.view() == corner;
  EXPECT_EQ(corners, 2u);
  EXPECT_EQ(shown.at(7 + 4 * 7, 2 + 4 * 3).symbol.view(), corner);
  EXPECT_EQ(shown.at(7 + 8 * 7, 2 + 8 * 3).symbol.view(), corner);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const auto& p) { return p.marked; }), 1);
  EXPECT_EQ(made[1].lines, 1 | 4);  // the corner point: lines up and to the left
  // Closing the view deletes the stones the terminal keeps.
  EXPECT_EQ(written.find("a=d,d=I,i="), std::string::npos);
  press("Esc");
  EXPECT_FALSE(app.screens().modal);
  EXPECT_NE(written.find("a=d,d=I,i="), std::string::npos);
}

TEST_F(BoardPicturesTest, SixelTerminalGetsEachSquareAsOnePictureCell) {
  start_ui(kSixelAnswers, "xterm-256color");
  open_game();
  ASSERT_EQ(view()->pictures, GlyphLevel::Pictures);
  const std::string frame = flush_frame();
  std::size_t sixels = 0;
  for (std::size_t at = frame.find("\x1bP0;1;0q\"1;1;64;64"); at != std::string::npos;
       at = frame.find("\x1bP0;1;0q", at + 1))
    ++sixels;
  EXPECT_EQ(sixels, 32u);
  // Unchanged pictures are not written again; a move writes the squares it
  // changed.
  EXPECT_EQ(flush_frame().find("\x1bP0;1;0q"), std::string::npos);
  press("Right");
  const std::string moved = flush_frame();
  EXPECT_NE(moved.find("\x1bP0;1;0q"), std::string::npos);
}

TEST_F(BoardPicturesTest, PictureFailuresDrawCharactersWithoutAMessage) {
  {  // The terminal answered, then takes no picture: the figurines stay.
    start_ui(kKittyAnswers);
    open_game();
    ASSERT_EQ(view()->pictures, GlyphLevel::Pictures);
    writes_work = false;
    const std::string frame = flush_frame();
    EXPECT_EQ(frame.find("\U0010EEEE"), std::string::npos);
    EXPECT_TRUE(frame_has_figurines());
    EXPECT_FALSE(view()->note);
    EXPECT_FALSE(app.input().status_line);
  }
  app.screens().modal.reset();
  written.clear();
  writes_work = true;
  {  // No answer at all: the level of the terminal's name, and with "auto"
     // no note.
    start_ui("");
    open_game();
    EXPECT_NE(view()->pictures, GlyphLevel::Pictures);
    EXPECT_FALSE(view()->note);
    flush_frame();
    EXPECT_FALSE(frame_shows("\U0010EEEE"));
  }
}

TEST_F(BoardPicturesTest, AskingForPicturesOnATerminalWithoutThemSaysSo) {
  start_ui("", "linux");
  open_game("pictures", false);
  EXPECT_TRUE(written.empty());  // the console is never asked
  EXPECT_NE(view()->pictures, GlyphLevel::Pictures);
  ASSERT_TRUE(view()->note);
  EXPECT_EQ(*view()->note, "This terminal shows no pictures: the pieces are drawn from block characters.");
  // Letters as a setting never ask the terminal either.
  app.screens().modal.reset();
  start_ui(kKittyAnswers);
  open_game("figurines");
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(view()->pictures, GlyphLevel::Figurines);
}

}  // namespace
}  // namespace quendral
