// Xiangqi games read into records: moves in coordinates, WXF and Chinese
// characters played on the board, tandem pieces told apart, and the note
// on the first move that cannot be played. Also the WXF geometry alone.

#include "core/chess/xiangqi_game.h"

#include <gtest/gtest.h>

#include "core/games/xiangqi_wxf.h"

namespace quendral::chess {
namespace {

TEST(XiangqiGame, MovesInEveryNotationArePlayed) {
  const GameRecord g = read_xiangqi_game(
      "[Game \"Chinese Chess\"]\n\n1. c3c4 h9g7 2. H0-G2 {a knight} c6c5 3. R1+1 炮８平５ 4. 炮二平五 1-0\n");
  ASSERT_EQ(g.nodes.size(), 7u);
  for (const MoveNode& n : g.nodes) EXPECT_TRUE(n.fen_after) << n.san;
  EXPECT_FALSE(g.error_note);
  EXPECT_EQ(g.nodes[0].from_square, 2 + 9 * 6);
  EXPECT_EQ(g.nodes[0].to_square, 2 + 9 * 5);
  EXPECT_EQ(g.nodes[2].comment_after, "a knight");
  EXPECT_EQ(g.nodes[4].from_square, 89);  // R1+1: the chariot of the right corner
  EXPECT_EQ(g.nodes[4].to_square, 80);
  EXPECT_EQ(g.nodes[6].san, "炮二平五");
  EXPECT_EQ(g.nodes[6].to_square, 4 + 9 * 7);
  EXPECT_EQ(g.result, "1-0");
}

TEST(XiangqiGame, TandemPiecesAndFailedMoves) {
  // Two Red pawns on file 6 (index 3), two Black chariots on one file.
  const std::string fen = "[FEN \"3k5/4r4/4r4/9/3P5/3P5/9/9/9/4K4 w - - 0 1\"]\n";
  struct Case {
    const char* moves;
    std::uint8_t from, to;
  };
  const Case cases[] = {
      {"1. +P.5", 39, 40},
      {"1. -P.5", 48, 49},
      {"1. P6.5 +R+1", 22, 31},  // Black's front chariot is the lower one
      {"1. P6.5 前车进一", 22, 31},
      {"1. P6.5 -R.3", 13, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    const GameRecord g = read_xiangqi_game(fen + c.moves);
    ASSERT_FALSE(g.nodes.empty());
    const MoveNode& last = g.nodes.back();
    EXPECT_EQ(last.from_square, c.from);
    EXPECT_EQ(last.to_square, c.to);
  }

  const GameRecord empty_point = read_xiangqi_game("[FEN \"4k4/9/9/9/9/9/9/9/9/4K4 w\"]\n1. h0h1 h9h8 2. e0e1");
  EXPECT_EQ(empty_point.error_note, "1.h0h1");
  ASSERT_EQ(empty_point.nodes.size(), 3u);
  EXPECT_FALSE(empty_point.nodes[1].fen_after);
  EXPECT_FALSE(empty_point.nodes[1].white);
  EXPECT_EQ(empty_point.nodes[2].move_number, 2u);
  EXPECT_EQ(read_xiangqi_game("1. h2e2 h9g7 2. h2h9").error_note, "2.h2h9");
  EXPECT_EQ(read_xiangqi_game("1. h2e2 e6e5 (1... h9g7 1-0) *").result, "*");
  EXPECT_EQ(read_xiangqi_game("[Result \"\"]\n1. h2e2").result, "");
}

TEST(XiangqiWxf, TargetsByTheNotationsGeometry) {
  struct Case {
    bool red;
    std::uint8_t from;
    char kind, direction;
    std::uint8_t number;
    std::optional<std::uint8_t> target;
  };
  const Case cases[] = {
      {true, 89, 'r', '+', 1, 80},  {true, 89, 'r', '.', 2, 88},  {false, 0, 'r', '+', 1, 9},
      {false, 0, 'r', '.', 2, 1},   {true, 88, 'n', '+', 3, 69},  {true, 88, 'n', '+', 2, std::nullopt},
      {true, 83, 'b', '+', 6, std::nullopt}, {true, 84, 'a', '+', 4, std::nullopt},
      {true, 40, 'c', '.', 0, std::nullopt}, {true, 40, 'c', '+', 0, 40}, {true, 4, 'r', '+', 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xiangqi_wxf_move_matches(c.red, c.from, c.kind, c.direction, c.number, c.red ? -1 : 1), c.target)
        << c.kind << c.direction << int(c.number) << " from " << int(c.from);

  // The first candidate cannot move onto its own cannon; the second can.
  XiangqiPosition p;
  p.points[9 * 9 + 0] = 'R';
  p.points[8 * 9 + 0] = 'C';
  p.points[5 * 9 + 0] = 'R';
  const std::vector<std::uint8_t> pieces = xiangqi_file_pieces(p, 0, 0, 10, 'r');
  EXPECT_EQ(pieces, (std::vector<std::uint8_t>{45, 81}));
  const std::vector<std::uint8_t> candidates{81, 45};
  std::span<const std::uint8_t> rest(candidates);
  EXPECT_EQ(find_xiangqi_wxf_move(rest, p, 'r', '+', 1, -1), 45);
  EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace quendral::chess
