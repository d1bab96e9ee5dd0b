// Fuzzes the reading of one PGN game. It must never crash, throw or grow
// past its bounds, and the move tree it gives must hold together: parents
// before children, every node listed once, squares only with a position;
// the flat list and the position keys are taken of it too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/chess/pgn_game.h"
#include "core/chess/position_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const GameRecord g = parse_pgn_game(text);
  if (g.nodes.size() > MAX_GAME_NODES || g.start_marks.size() > MAX_MARKS) std::abort();
  std::vector<int> listed(g.nodes.size(), 0);
  for (std::uint32_t id : g.root_moves) {
    if (id >= g.nodes.size() || g.nodes[id].parent) std::abort();
    ++listed[id];
  }
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const MoveNode& n = g.nodes[i];
    if (n.parent && *n.parent >= i) std::abort();
    if (n.depth > MAX_VARIATION_DEPTH || n.marks.size() > MAX_MARKS) std::abort();
    if (n.from_square.has_value() != n.to_square.has_value()) std::abort();
    if (!n.fen_after && n.from_square) std::abort();
    for (std::uint32_t c : n.children) {
      if (c >= g.nodes.size() || g.nodes[c].parent != i) std::abort();
      ++listed[c];
    }
  }
  for (int count : listed)
    if (count != 1) std::abort();
  (void)flatten_move_tree(g);
  (void)game_position_keys(g);
  return 0;
}
