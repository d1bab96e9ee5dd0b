// Draughts in PDN: variants told by tags or the first move, square numbers,
// position texts, moves resolved on the board (steps, capture searches,
// crowning by variant) and games read into records.

#include <gtest/gtest.h>

#include "core/chess/draughts_moves.h"
#include "core/chess/pdn_game.h"

namespace quendral::chess {
namespace {

// The code on a numbered square of the last position reached.
std::uint8_t piece_on(const GameRecord& g, std::uint8_t width, unsigned square) {
  // Nodes are walked in file order and a refused move has no fen_after, so the last position that
  // was reached stays. Variation nodes sit in the same vector, so the answer is meaningful only
  // for a game of one line.
  std::string text = g.start_fen;
  for (const MoveNode& n : g.nodes)
    if (n.fen_after) text = *n.fen_after;
  DraughtsRowReader rows(text);
  std::vector<char> cells;
  while (auto row = parse_draughts_position(rows)) cells.insert(cells.end(), row->begin(), row->end());
  const auto index = draughts_square_index(width, width, std::to_string(square));
  // 255 lies outside the piece codes 0 to 4 and marks a square the board does not have, such as 33
  // on 8x8.
  if (!index || *index >= cells.size()) return 255;
  switch (cells[*index]) {
    case 'M': return 1;
    case 'K': return 2;
    case 'm': return 3;
    case 'k': return 4;
    default: return 0;
  }
}

TEST(DraughtsMoves, CapturesAreFoundFromTheWrittenSquares) {
  // The same double capture as end squares only, as a full path, and as a path with hyphens. On
  // 10x10 the man goes from 32 over 27 to 21, then over 17 to 12.
  for (const char* move : {"32x12", "32x21x12", "32-21-12"}) {
    SCOPED_TRACE(move);
    const GameRecord g = parse_pdn(std::string("[GameType \"20\"]\n[FEN \"W:W32:B27,17\"]\n1. ") + move + " *\n");
    ASSERT_EQ(g.nodes.size(), 1u);
    ASSERT_TRUE(g.nodes[0].fen_after) << g.error_note.value_or("");
    EXPECT_EQ(piece_on(g, 10, 27), 0);
    EXPECT_EQ(piece_on(g, 10, 17), 0);
    EXPECT_EQ(piece_on(g, 10, 12), 1);
    // Squares are stored as zero-based row * width + column: 32 is in row 6, column 3, so 63, and
    // 12 is in row 2, column 3, so 23.
    EXPECT_EQ(g.nodes[0].from_square, 63);
    EXPECT_EQ(g.nodes[0].to_square, 23);
  }
}

TEST(DraughtsMoves, CrowningInTheMiddleOfACaptureFollowsTheVariant) {
  // A White man on 11 takes 7 and reaches the back row on 2, from where a
  // king or a man that takes backwards can go on over 6 to 9.
  struct Case {
    const char* game_type;
    const char* move;
    bool played;
    unsigned square;
    std::uint8_t piece;
    // 3 while the Black man on 6 still stands, 0 once it has been taken.
    std::uint8_t on_six;
  };
  // GameType 21 ends the capture on 2 with a king, so 11x9 is refused. 25 crowns on 2 and goes on
  // as a king; 20 on 8x8 passes through 2 and arrives on 9 still a man.
  const Case cases[] = {
      {"21", "11x2", true, 2, 2, 3},  {"21", "11x9", false, 11, 1, 3},
      {"25", "11x9", true, 9, 2, 0},  {"20,W,8,8", "11x9", true, 9, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game_type) + " " + c.move);
    const GameRecord g = parse_pdn(std::string("[GameType \"") + c.game_type + "\"]\n[FEN \"W:W11:B7,6\"]\n1. " +
                                   c.move + "\n");
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_EQ(g.nodes[0].fen_after.has_value(), c.played);
    EXPECT_EQ(piece_on(g, 8, c.square), c.piece);
    EXPECT_EQ(piece_on(g, 8, 6), c.on_six);
    // English draughts: Black moves first, so White's move is the second of move 1.
    if (!c.played) {
      EXPECT_EQ(g.error_note, std::string("1\u2026") + c.move);
    }
  }
}

TEST(DraughtsMoves, WrittenCapturesOutsideTheSearchAndRefusals) {
  struct Case {
    const char* tags;
    const char* moves;
    bool played;
  };
  const Case cases[] = {
      // A backward capture by a man: the search of GameType 22 does not make
      // it, the written path does; English draughts refuses it.
      {"[GameType \"22\"]\n[FEN \"W:W9:B14\"]\n", "9x18", true},
      {"[GameType \"21\"]\n[FEN \"W:W9:B14\"]\n", "9x18", false},
      {"[GameType \"21\"]\n[FEN \"W:W9:B14\"]\n", "9-13", true},  // a step backwards
      {"[GameType \"21\"]\n[FEN \"W:W9:B14\"]\n", "10-14", false},  // from an empty square
      {"[GameType \"21\"]\n[FEN \"W:W9:B14\"]\n", "9-14", false},   // onto a piece
      {"[GameType \"21\"]\n[FEN \"B:W9:B14\"]\n", "9-13", false},   // not the side to move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tags) + c.moves);
    const GameRecord g = parse_pdn(std::string(c.tags) + c.moves);
    // A refused move still gets its node; only the missing fen_after tells it from a played one.
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_EQ(g.nodes[0].fen_after.has_value(), c.played);
  }
  const GameRecord backwards = parse_pdn("[GameType \"22\"]\n[FEN \"W:W9:B14\"]\n9x18");
  EXPECT_EQ(piece_on(backwards, 8, 14), 0);
  EXPECT_EQ(piece_on(backwards, 8, 18), 1);
}

TEST(DraughtsMoves, ASpentBudgetRefusesSearchesButNotSteps) {
  DraughtsBoard board;
  board.variant = draughts_variant_preset(20);
  board.squares.assign(100, 0);
  board.squares[*draughts_square_index(10, 10, "32")] = 2;
  board.squares[*draughts_square_index(10, 10, "27")] = 3;
  CaptureSearchState search;
  // With nothing left to spend, a capture and a path of three squares are both refused, while the
  // single step 32-28 needs no search.
  search.budget = 0;
  EXPECT_FALSE(resolve_draughts_move(board, "32x21", search));
  EXPECT_FALSE(resolve_draughts_move(board, "32-37-41", search));
  EXPECT_TRUE(resolve_draughts_move(board, "32-28", search));
  // The same state with a fresh budget resolves the capture, so the refusal above must not be
  // remembered in the cache.
  search.budget = DRAUGHTS_SEARCH_BUDGET;
  EXPECT_TRUE(resolve_draughts_move(board, "32x21", search));
  EXPECT_LT(search.budget, DRAUGHTS_SEARCH_BUDGET);
  EXPECT_EQ(search.cache.size(), 1u);
}

TEST(DraughtsBoard, VariantsSquaresAndPositionTexts) {
  struct Variant {
    DraughtsTags tags;
    std::optional<std::string_view> first;
    DraughtsVariant want;
  };
  // Tag names match in any case. A size of 9,9 or a lone 12 is not taken and the default of 20
  // stands. With an unreadable GameType, square 45 rules out 8x8, whose last square is 32; without
  // tags the first move decides, and without either it is 20.
  const Variant variants[] = {
      {{{"GameType", "20,W,10,10"}}, std::nullopt, {false, true, true, 20, 10, 10}},
      {{{"gametype", "21"}}, std::nullopt, {true, false, false, 21, 8, 8}},
      {{{"GameType", "23"}}, std::nullopt, {true, true, true, 23, 8, 8}},
      {{{"GameType", "24"}}, std::nullopt, {false, false, false, 24, 8, 8}},
      {{{"GameType", "25,B"}}, std::nullopt, {true, true, true, 25, 8, 8}},
      {{{"GameType", "20,W,9,9"}}, std::nullopt, {false, true, true, 20, 10, 10}},
      {{{"GameType", "20,W,12"}}, std::nullopt, {false, true, true, 20, 10, 10}},
      {{{"GameType", "22,W,6,6"}}, std::nullopt, {false, false, false, 22, 6, 6}},
      {{{"GameType", "x"}, {"FEN", "W:W45:B1"}}, std::nullopt, {false, true, true, 20, 10, 10}},
      {{}, "32-28", {false, true, true, 20, 10, 10}},
      {{}, "11-15", {true, false, false, 21, 8, 8}},
      {{}, std::nullopt, {false, true, true, 20, 10, 10}},
  };
  for (const Variant& v : variants) EXPECT_EQ(detect_draughts_variant(v.tags, v.first), v.want);

  const Message other = draughts_variant_name(detect_draughts_variant({{"GameType", "20,W,12,12"}}, std::nullopt));
  EXPECT_EQ(other.key, "draughts.other");
  EXPECT_EQ(*other.arg("size"), "12\u00d712");
  EXPECT_EQ(draughts_variant_name(draughts_variant_preset(21)).key, "draughts.english");

  struct Square {
    const char* token;
    std::optional<std::uint8_t> index;
  };
  // Numbers count the dark squares from the top row, so 1 is index 1, 5 starts row 1 at index 8
  // and 32 is 7 * 8 + 6 = 62. Letters name columns and their digits count rows from the bottom: a1
  // is 7 * 8 + 0 = 56, and b1 is a light square.
  const Square squares[] = {{"1", 1},  {"4", 7},  {"5", 8},  {"32", 62},          {"33", std::nullopt},
                            {"0", std::nullopt}, {"a1", 56}, {"b1", std::nullopt}, {"i1", std::nullopt},
                            {"a9", std::nullopt}};
  for (const Square& s : squares) EXPECT_EQ(draughts_square_index(8, 8, s.token), s.index) << s.token;

  struct Row {
    const char* text;
    std::size_t cells;
  };
  for (const Row& r : {Row{"1m1m1m1m", 8}, Row{"40", 12}, Row{"3x3x3x3x3", 12}, Row{"0m", 1}}) {
    DraughtsRowReader rows(r.text);
    EXPECT_EQ(parse_draughts_position(rows)->size(), r.cells) << r.text;
    EXPECT_FALSE(parse_draughts_position(rows));
  }
}

TEST(PdnGame, GamesReadWithTheirNumbersCommentsAndVariations) {
  const GameRecord g = parse_pdn(
      "\xEF\xBB\xBF\n[GameType \"20\"]\n[Result \"2-0\"]\n{before} 1. 32-28 {after} (1. 31-27 $3) {next} "
      "19-23! 2. 37-32 *\n");
  ASSERT_EQ(g.nodes.size(), 4u);
  EXPECT_EQ(g.intro_comment, "before");
  // Node 1 is the variation, stored right after the move it replaces; both start from the first
  // position and so both are roots.
  EXPECT_EQ(g.root_moves, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(g.nodes[0].white);
  EXPECT_EQ(g.nodes[0].comment_after, "after");
  EXPECT_EQ(g.nodes[1].nags, (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(g.nodes[1].depth, 1u);
  EXPECT_EQ(g.nodes[2].san, "19-23");
  EXPECT_FALSE(g.nodes[2].white);
  EXPECT_EQ(g.nodes[2].move_number, 1u);
  EXPECT_EQ(g.nodes[2].comment_before, "next");
  EXPECT_EQ(g.nodes[2].nags, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(g.nodes[3].move_number, 2u);
  EXPECT_TRUE(g.nodes[3].white);
  EXPECT_TRUE(g.nodes[3].fen_after);
  // The ending written after the moves wins over the Result tag; the tag counts where the moves
  // end without one, as in the next game text.
  EXPECT_EQ(g.result, "*");
  EXPECT_FALSE(g.error_note);
  EXPECT_EQ(parse_pdn("[Result \"2-0\"]\n1. 32-28\n").result, "2-0");
  EXPECT_EQ(parse_pdn("").result, "*");

  const GameRecord english = parse_pdn("1. 11-15 24-20 2. 8-11 20-16 3. 4-8 16-11 4. 9-14");
  EXPECT_EQ(english.start_fen, "1m1m1m1m/m1m1m1m1/1m1m1m1m/8/8/M1M1M1M1/1M1M1M1M/M1M1M1M1 b");
  // 8-11 filled square 11 again after 11-15 had left it.
  EXPECT_EQ(english.error_note, "3\u202616-11");  // onto a Black man
  // 9-14 would be possible by itself, but after a refused move the rest of the line gets no
  // positions.
  EXPECT_FALSE(english.nodes.back().fen_after);

  const GameRecord wrong = parse_pdn("1. 13-17 22-18");
  EXPECT_EQ(wrong.error_note, "1.13-17");
  EXPECT_FALSE(wrong.nodes[1].fen_after);

  struct Fen {
    const char* tags;
    std::uint8_t width;
    unsigned square;
    std::uint8_t piece;
  };
  // An unreadable square such as z9 gives the starting position, with a Black man on 12. 33 is off
  // an 8x8 board, so 255 comes from piece_on; a1 is square 29.
  const Fen fens[] = {
      {"[GameType \"20\"]\n[FEN \"W:W31-35:B1-5\"]\n", 10, 33, 1},
      {"[GameType \"20\"]\n[FEN \"W:W31-35:B1-5\"]\n", 10, 36, 0},
      {"[GameType \"20\"]\n[FEN \"W:W31-35:B1-5\"]\n", 10, 5, 3},
      {"[GameType \"21\"]\n[FEN \"B:W18,24,K33:B12\"]\n", 8, 33, 255},
      {"[GameType \"21\"]\n[FEN \"B:W18,24,K30:B12\"]\n", 8, 30, 2},
      {"[GameType \"21\"]\n[FEN \"W:Wa1\"]\n", 8, 29, 1},
      {"[GameType \"21\"]\n[FEN \"W:Wz9\"]\n", 8, 12, 3},
  };
  for (const Fen& f : fens) EXPECT_EQ(piece_on(parse_pdn(f.tags), f.width, f.square), f.piece) << f.tags << f.square;
  EXPECT_TRUE(parse_pdn("[GameType \"20\"]\n[FEN \"B:W38:B12\"]\n").start_fen.ends_with(" b"));
}

}  // namespace
}  // namespace quendral::chess
