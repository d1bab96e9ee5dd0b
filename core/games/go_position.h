#pragma once
// A Go position replayed from the game's root to one node: setup stones,
// moves, groups without liberties taken off, suicide stones removed, the
// stones each side took and whose turn it is. Made from scratch for every
// frame within a fixed budget of stone visits; nothing is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/games/go_game.h"

namespace quendral {

inline constexpr std::uint64_t GO_REPLAY_BUDGET = 20000000;

struct GoPosition {
  std::uint8_t width = 19;
  std::uint8_t height = 19;
  std::vector<std::uint8_t> board;  // x + y·width from the top left: 0 empty, 1 black, 2 white
  std::uint32_t black_taken = 0;
  std::uint32_t white_taken = 0;
  bool black_to_move = true;
  std::optional<GoPoint> last_move;
};

GoPosition replay_go_position(const GoGame& game, std::uint32_t node);

// Takes the group of the stone at `point` off the board when it has no
// liberty and returns its size; 0 for a living group, or when `budget` ran
// out. `marks` has the board's size and is all zero before and after.
std::uint32_t go_collect_group(std::uint8_t width, std::uint8_t height, std::vector<std::uint8_t>& board,
                               std::vector<std::uint8_t>& marks, std::uint64_t& budget, GoPoint point);

// The node's alternatives: its parent's children in order, or the node
// alone at the root.
std::vector<std::uint32_t> go_node_board(const std::vector<GoNode>& nodes, std::uint32_t node);

// "D16" on boards narrower than 26 points (no letter I), "27-3" on wider
// ones.
std::string go_point_label(std::uint8_t width, std::uint8_t height, std::uint8_t x, std::uint8_t y);

// "12 ○ J1", "12 ○ pass" as a message (`go.move`); none for a node
// without a move.
std::optional<Message> go_point_name(const GoGame& game, std::uint32_t node);

}  // namespace quendral
