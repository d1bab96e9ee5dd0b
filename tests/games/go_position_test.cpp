// Go positions replayed from SGF games: captures, suicide stones, passes,
// handicap stones, the side to move, point names and the alternatives at a
// node.

#include "core/games/go_position.h"

#include <gtest/gtest.h>

#include "core/i18n/render.h"

namespace quendral {
namespace {

// Replays short SGF games up to a node and checks the board, the capture counts and the side to
// move, then the texts and alternatives shown for a node. The table cases all go through
// `read_go_game` and this helper, which replays to the last node stored; that is the end of the
// game as long as it has no variations. It needs at least one node, since `size() - 1` would wrap
// around on an empty list. Boards are stored row by row with 0 for empty, 1 for black and 2 for
// white.
GoPosition last_position(const GoGame& game) {
  return replay_go_position(game, static_cast<std::uint32_t>(game.nodes.size() - 1));
}

TEST(GoReplay, CapturesSuicidesAndTurns) {
  struct Case {
    const char* what;
    const char* sgf;
    // Counts by the side that gains them: in the suicide case Black's own stone is lost and
    // `white_taken` becomes 1.
    std::uint32_t black_taken, white_taken;
    bool black_to_move;
    std::vector<std::pair<int, int>> empty;  // points that must be empty
  };
  // The third case depends on order. Black's stone at aa has no liberty until the white stones at
  // ba and ab are removed, so captures must be settled before the played stone is tested for
  // suicide.
  const Case cases[] = {
      {"corner capture", "(;SZ[9];W[aa];B[ba];W[ee];B[ab])", 1, 0, false, {{0, 0}}},
      {"suicide stone", "(;SZ[9]AW[ba][ab];B[aa])", 0, 1, false, {{0, 0}}},
      {"a capture is no suicide", "(;SZ[9]AW[ba][ab]AB[ca][bb][ac];B[aa])", 2, 0, false, {{1, 0}, {0, 1}}},
      {"a pass changes only the turn", "(;SZ[9];B[ee];W[])", 0, 0, true, {}},
      {"the side to play given", "(;SZ[9];B[aa];W[bb]PL[W])", 0, 0, false, {}},
      {"handicap 2: White starts", "(;SZ[9]HA[2]AB[cc][gg])", 0, 0, false, {}},
      {"handicap 1: Black starts", "(;SZ[9]HA[1]AB[cc])", 0, 0, true, {}},
      {"a handicap that is no number", "(;SZ[9]HA[two]AB[cc][gg])", 0, 0, true, {}},
  };
  for (const Case& c : cases) {
    const GoGame game = read_go_game(c.sgf);
    ASSERT_FALSE(game.nodes.empty()) << c.what;
    const GoPosition p = last_position(game);
    EXPECT_EQ(p.black_taken, c.black_taken) << c.what;
    EXPECT_EQ(p.white_taken, c.white_taken) << c.what;
    EXPECT_EQ(p.black_to_move, c.black_to_move) << c.what;
    for (auto [x, y] : c.empty) EXPECT_EQ(p.board[static_cast<std::size_t>(x + y * p.width)], 0) << c.what;
  }
  // The capturing stone stays, and is the last move.
  const GoPosition p = last_position(read_go_game("(;SZ[9]AW[ba][ab]AB[ca][bb][ac];B[aa])"));
  EXPECT_EQ(p.board[0], 1);
  ASSERT_TRUE(p.last_move);
  EXPECT_EQ(p.last_move->x, 0);
}

TEST(GoReplay, ABudgetLeftAtZeroLeavesGroupsStanding) {
  std::vector<std::uint8_t> board{2, 1, 1, 0};  // 2 × 2: white in the corner, boxed in
  std::vector<std::uint8_t> marks(4, 0);
  std::uint64_t none = 0;
  // With no budget the group can't be searched, so it counts as alive: 0 stones removed and the
  // board unchanged.
  EXPECT_EQ(go_collect_group(2, 2, board, marks, none, GoPoint{true, 0, 0}), 0u);
  EXPECT_EQ(board[0], 2);
  std::uint64_t enough = 100;
  EXPECT_EQ(go_collect_group(2, 2, board, marks, enough, GoPoint{true, 0, 0}), 1u);
  EXPECT_EQ(board[0], 0);
  // The marks must be all zero again after a call, because the same buffer serves the next search.
  EXPECT_EQ(marks, std::vector<std::uint8_t>(4, 0));
}

TEST(GoMoveText, NamesPointsAndPasses) {
  // Rows are numbered from the bottom: y = 3 on a 19-line board is row 19 - 3 = 16.
  EXPECT_EQ(go_point_label(19, 19, 3, 3), "D16");
  EXPECT_EQ(go_point_label(19, 19, 8, 0), "J19");  // no I
  // On a board this wide the column is a number as well: x + 1 = 1 and 30 - 29 = 1.
  EXPECT_EQ(go_point_label(30, 30, 0, 29), "1-1");
  const GoGame pass = read_go_game("(;SZ[9];W[]MN[12])");
  ASSERT_EQ(pass.nodes.size(), 2u);
  EXPECT_FALSE(go_point_name(pass, 0));
  // MN follows the move here and replaces its number, giving 12. The root has no move and so no
  // name.
  EXPECT_EQ(render(*go_point_name(pass, 1)), "12 ○ pass");
  const GoGame moves = read_go_game("(;SZ[9];B[ee];W[ii])");
  EXPECT_EQ(render(*go_point_name(moves, 2)), "2 ○ J1");
}

TEST(GoMoveText, AlternativesAreTheParentsChildren) {
  const GoGame game = read_go_game("(;SZ[9](;B[aa])(;B[bb];W[cc]))");
  ASSERT_EQ(game.nodes.size(), 4u);
  EXPECT_EQ(go_node_board(game.nodes, 0), std::vector<std::uint32_t>{0});
  // Node 2, B[bb]. Its alternatives include the node itself, while the root, having no parent,
  // lists just itself.
  const std::uint32_t second = game.nodes[0].children.at(1);
  EXPECT_EQ(go_node_board(game.nodes, second), game.nodes[0].children);
  EXPECT_EQ(game.nodes[0].children.size(), 2u);
}

}  // namespace
}  // namespace quendral
