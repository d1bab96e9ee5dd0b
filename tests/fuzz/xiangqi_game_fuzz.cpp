// Fuzzes the reading of one xiangqi game: never a crash, the move tree
// holds together, and the squares of played moves lie on the board.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/xiangqi_game.h"
#include "tests/fuzz/game_tree_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const GameRecord g = read_xiangqi_game(text);
  quendral::fuzzing::check_move_tree(g);
  for (const MoveNode& n : g.nodes) {
    if (n.depth > MAX_VARIATION_DEPTH) std::abort();
    if (n.from_square && (*n.from_square >= 90 || *n.to_square >= 90)) std::abort();
  }
  return 0;
}
