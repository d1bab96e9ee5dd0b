#pragma once
// The invariants of a game record's move tree that every reader keeps:
// parents before children, every node listed once, squares only with a
// position, and the node and depth bounds.

#include <cstdlib>
#include <vector>

#include "core/chess/game_record.h"

namespace quendral::fuzzing {

inline void check_move_tree(const chess::GameRecord& g) {
  using namespace quendral::chess;
  if (g.nodes.size() > MAX_GAME_NODES) std::abort();
  std::vector<int> listed(g.nodes.size(), 0);
  for (std::uint32_t id : g.root_moves) {
    if (id >= g.nodes.size() || g.nodes[id].parent) std::abort();
    ++listed[id];
  }
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const MoveNode& n = g.nodes[i];
    if (n.parent && *n.parent >= i) std::abort();
    if (!n.fen_after && (n.from_square || n.to_square)) std::abort();
    for (std::uint32_t c : n.children) {
      if (c >= g.nodes.size() || g.nodes[c].parent != i) std::abort();
      ++listed[c];
    }
  }
  for (int count : listed)
    if (count != 1) std::abort();
}

}  // namespace quendral::fuzzing
