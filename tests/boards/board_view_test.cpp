// The board view reached as the user reaches it: Alt+K on a positions list
// or an opening book opens it (read on a job), keys step through the
// entries, play from the book and type moves, and the frame shows the
// board, the side panel and the notes.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/boards/board_draw.h"
#include "app/boards/board_screen.h"
#include "app/boards/game_list_state.h"
#include "app/boards/side_panel.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/term/buffer.h"
#include "core/base/utf8.h"
#include "core/chess/position.h"
#include "core/chess/position_keys.h"
#include "core/config/key_chord.h"
#include "core/config/theme.h"
#include "core/i18n/catalog_source.h"
#include "core/i18n/language.h"
#include "tests/boards/board_view_fixture.h"
#include "tests/commands/commands_fixture.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

void put_u64(std::string& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A Polyglot book of two moves from the start: e4 (weight 2) and d4 (1).
std::string two_move_book() {
  const std::uint64_t key = chess::polyglot_key(chess::Position::start());
  std::string book;
  for (auto [from, to, weight] : {std::tuple{12, 28, 2}, std::tuple{11, 27, 1}}) {
    put_u64(book, key, 8);
    put_u64(book, static_cast<std::uint64_t>((from << 6) | to), 2);
    put_u64(book, static_cast<std::uint64_t>(weight), 2);
    put_u64(book, 0, 4);
  }
  return book;
}

class BoardViewTest : public testing_boards::BoardViewFixture {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
  }

  // Alt+K on `name` in the left panel, the job's answer taken in.
  void open(const std::string& name, const std::string& content) {
    touch(root / "left" / name, content);
    app.panels()[0].entries = {file(root / "left", name, content.size())};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    ASSERT_TRUE(pump_until([&] {
      const auto& status = app.input().status_line;
      return view() != nullptr || (status && !status->starts_with("Reading"));
    }));
  }
  void type(std::string_view text) {
    for (char c : text) route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  }
  // The frame's rows at `width` × `height`.
  std::vector<std::string> frame(std::uint16_t width = 120, std::uint16_t height = 40) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < height; ++y) rows.push_back(buffer.row_text(y));
    return rows;
  }
  bool shows(const std::string& text, std::uint16_t width = 120, std::uint16_t height = 40) {
    const auto rows = frame(width, height);
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
};

TEST_F(BoardViewTest, PositionsListStepsThroughItsEntries) {
  open("p.epd",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - bm e5; id \"one\";\n"
       "# a comment\n"
       "this line is no position\n"
       "8/8/8/8/8/8/k7/7K w - - 0 1\n");
  ASSERT_NE(view(), nullptr) << app.input().status_line.value_or("");
  EXPECT_TRUE(shows("Position 1 of 3"));
  EXPECT_TRUE(shows("Black to move"));
  EXPECT_TRUE(shows("bm e5;"));  // the operations lead the move list
  press("Right");
  EXPECT_EQ(view()->position_index, 1u);
  EXPECT_TRUE(shows("Line 3 is no position"));
  // No side is to move where there is no position.
  EXPECT_FALSE(shows("Black to move"));
  EXPECT_FALSE(shows("White to move"));
  press("End");
  EXPECT_TRUE(shows("Position 3 of 3"));
  EXPECT_TRUE(shows("White to move"));
  EXPECT_FALSE(shows("Line 3 is no position"));  // the next key cleared the note
  press("Right");
  EXPECT_EQ(view()->position_index, 2u);
  press("Home");
  EXPECT_EQ(view()->position_index, 0u);
  press("f");
  EXPECT_TRUE(view()->flipped);
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

// The arrows of the move's comment are named under the board, each in its
// colour; coloured squares alone name none.
TEST_F(BoardViewTest, ArrowsOfTheCommentAreNamedUnderTheBoard) {
  open("g.pgn", "1. e4 {[%cal Ge2e4,Rg1f3,Bd7d5][%csl Yd4]} e5 {[%csl Ge5]} *\n");
  ASSERT_NE(view(), nullptr) << app.input().status_line.value_or("");
  ASSERT_TRUE(pump_until([&] { return view()->list->progress.done && view()->list->shown.size() == 1; }));
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));
  press("Right");
  EXPECT_TRUE(shows("→ e2–e4 g1–f3 d7–d5")) << ::testing::PrintToString(frame());
  EXPECT_FALSE(shows("d4–d4"));
  term::Buffer buffer(term::Rect{0, 0, 120, 40});
  app.screens().modal->screen().draw(buffer, buffer.area(), app);
  std::vector<term::Color> colours;
  for (std::uint16_t y = 0; y < 40; ++y)
    for (std::uint16_t x = 1; x < 120; ++x) {
      const std::string_view before = buffer.at(x - 1, y).symbol;
      if (std::string_view(buffer.at(x, y).symbol) == "–" && before >= "1" && before <= "8")
        colours.push_back(buffer.at(x - 1, y).fg);
    }
  EXPECT_EQ(colours, (std::vector<term::Color>{mark_colour('G'), mark_colour('R'), mark_colour('B')}));
  press("Right");
  EXPECT_FALSE(shows("e2–e4"));
}

TEST_F(BoardViewTest, BookShowsItsMovesAndPlaysThem) {
  open("b.bin", two_move_book());
  ASSERT_NE(view(), nullptr) << app.input().status_line.value_or("");
  EXPECT_TRUE(view()->book_mode);
  EXPECT_TRUE(shows("Polyglot opening book · 2 entries"));
  const auto rows = frame();
  const auto e4 = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.find("66.7 %") != std::string::npos; });
  ASSERT_NE(e4, rows.end());
  EXPECT_NE(e4->find("e4"), std::string::npos);
  EXPECT_TRUE(shows(" 33.3 %"));
  press("Down");
  press("Enter");  // d4 becomes the start
  EXPECT_EQ(view()->game->record.start_fen, "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_TRUE(shows("The book has no moves for this position"));
  press("Left");
  EXPECT_EQ(view()->game->record.start_fen, chess::STANDARD_START_FEN);
  // A typed move in a book becomes the start too, and Home goes back.
  press("m");
  type("e4");
  press("Enter");
  EXPECT_EQ(view()->start_stack.size(), 1u);
  EXPECT_TRUE(shows("Black to move"));
  press("Home");
  EXPECT_TRUE(view()->start_stack.empty());
}

TEST_F(BoardViewTest, TypedMovesMakeALineOfTheUsersOwn) {
  open("one.fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
  ASSERT_NE(view(), nullptr);
  press("m");
  EXPECT_TRUE(shows("Play a move:"));
  EXPECT_EQ(matching_moves(*view(), "").size(), 20u);
  EXPECT_EQ(matching_moves(*view(), "e2e4").size(), 1u);
  EXPECT_EQ(matching_moves(*view(), "Nf").size(), 1u);  // Nf3, not Nh3
  type("e4");
  press("Enter");
  ASSERT_TRUE(view()->played);
  EXPECT_TRUE(shows("Your line, played on from the start:"));
  EXPECT_TRUE(shows("1.e4"));
  press("m");
  type("e5");
  press("Enter");
  EXPECT_EQ(view()->played->moves.size(), 2u);
  press("Left");
  press("Left");
  EXPECT_EQ(view()->played->cursor, 0u);
  EXPECT_TRUE(shows("White to move"));
  press("Right");
  // Playing inside the line drops the moves after the cursor first.
  press("m");
  type("d5");
  press("Enter");
  ASSERT_EQ(view()->played->moves.size(), 2u);
  EXPECT_EQ(view()->played->moves[1].san, "d5");
  // A move that fits nothing plays nothing and closes the picker.
  press("m");
  type("zz");
  EXPECT_TRUE(shows("no move fits"));
  press("Enter");
  EXPECT_FALSE(view()->pick);
  EXPECT_EQ(view()->played->moves.size(), 2u);
  press("c");
  EXPECT_FALSE(view()->played);
}

TEST_F(BoardViewTest, PickerTakesTheLettersOfTheLanguage) {
  std::vector<std::string> english;
  for (std::string_view f : embedded_catalog_source()->fragments("en-GB")) english.emplace_back(f);
  ScopedCatalogSource german(std::make_shared<MemoryCatalogSource>(std::map<std::string, std::vector<std::string>, std::less<>>{
      {"en-GB", english}, {"de", {R"({"chess.letters": "K D T L S"})"}}}));
  set_language("de");
  open("italian.fen", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 3\n");
  ASSERT_NE(view(), nullptr);
  press("n");  // letters instead of figurines
  press("m");
  type("Lxf7+");
  press("Enter");
  const bool shown = shows("3.Lxf7+");
  set_language("en-GB");
  ASSERT_TRUE(view()->played);
  EXPECT_EQ(view()->played->moves.at(0).san, "Bxf7+");
  EXPECT_TRUE(shown);
}

// The pieces are drawn from their pictures in block characters where the
// board has room, and as figurines where it falls back to letters.
TEST_F(BoardViewTest, PiecesAreBlockMosaicsOfTheirPictures) {
  testing::ScopedEnv env;
  env.set("TERM", "xterm-256color");
  env.unset("TERM_PROGRAM");
  open("kings.fen", "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n");
  ASSERT_NE(view(), nullptr);
  ASSERT_EQ(view()->pictures, GlyphLevel::Quadrants);
  // At 120 × 40 the squares are 8 × 4 cells: each king is drawn in block
  // characters, the white one with light ink, the black one with dark.
  term::Buffer buffer(term::Rect{0, 0, 120, 40});
  app.screens().modal->screen().draw(buffer, buffer.area(), app);
  std::size_t blocks = 0, light = 0, dark = 0;
  for (const term::Cell& cell : buffer.cells()) {
    const std::u32string symbol = to_code_points(cell.symbol);
    if (symbol.size() != 1 || symbol[0] < U'\u2580' || symbol[0] > U'\u259F') continue;
    ++blocks;
    for (const term::Color& c : {cell.fg, cell.bg}) {
      if (c == term::Color::rgb(244, 241, 234)) ++light;
      if (c == term::Color::rgb(22, 22, 22)) ++dark;
    }
  }
  EXPECT_GT(blocks, 20u);
  EXPECT_GT(light, 4u);
  EXPECT_GT(dark, 4u);
  EXPECT_FALSE(shows("♚"));
  // At 60 × 30 there is no room: letters, one figurine a square.
  EXPECT_TRUE(shows("♚", 60, 30));
}

TEST(BoardLayout, SquaresFitTheAreaOrFallBackToLetters) {
  struct Case {
    GlyphLevel level;
    std::uint16_t width, height;
    BoardMode mode;
    std::uint16_t square_w, square_h, board_w;
  };
  const Case cases[] = {
      {GlyphLevel::Quadrants, 60, 30, BoardMode::Letters, 3, 2, 26},
      {GlyphLevel::Quadrants, 120, 40, BoardMode::Mosaic, 8, 4, 66},
      {GlyphLevel::Halves, 100, 30, BoardMode::Letters, 5, 2, 42},  // s = 3 is too low for halves
      {GlyphLevel::Quadrants, 100, 30, BoardMode::Mosaic, 6, 3, 50},
      {GlyphLevel::Figurines, 200, 80, BoardMode::Letters, 5, 2, 42},
      {GlyphLevel::Octants, 30, 8, BoardMode::Letters, 3, 1, 26},
  };
  for (const Case& c : cases) {
    const BoardLayout l = chess_board_layout(c.level, c.width, c.height);
    EXPECT_EQ(l.mode, c.mode) << c.width << "x" << c.height;
    EXPECT_EQ(l.square_width, c.square_w) << c.width << "x" << c.height;
    EXPECT_EQ(l.square_height, c.square_h) << c.width << "x" << c.height;
    EXPECT_EQ(l.board_width, c.board_w) << c.width << "x" << c.height;
  }
}

TEST(FlowItems, WrapsAndKeepsTheCurrentMoveInView) {
  const term::Style plain;
  std::vector<PanelItem> items{{"1.e4", plain}, {"e5", plain}, {"(", plain}, {"2.Bc4", plain}, {")", plain}};
  auto lines = flow_items(items, 40, plain, 5, false, std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].plain(), "1.e4 e5 ( 2.Bc4)");
  // Forty lines of one word each; the current move on line 30, the next on
  // line 31, ten rows: lines 22 to 31.
  std::vector<PanelItem> many;
  for (int i = 0; i < 40; ++i) many.push_back({"w" + std::to_string(i), plain, i == 30});
  lines = flow_items(many, 3, plain, 10, true, 31);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.front().plain(), "w22");
  EXPECT_EQ(lines.back().plain(), "w31");
  lines = flow_items(many, 3, plain, 1, true, 31);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].plain(), "w30");
}

}  // namespace
}  // namespace quendral
