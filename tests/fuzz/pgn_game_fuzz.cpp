// Fuzzes the reading of one PGN game. It must never crash, throw or grow
// past its bounds, and the move tree it gives must hold together: parents
// before children, every node listed once, squares only with a position;
// the flat list and the position keys are taken of it too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/pgn_game.h"
#include "core/chess/position_keys.h"
#include "tests/fuzz/game_tree_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const GameRecord g = parse_pgn_game(text);
  quendral::fuzzing::check_move_tree(g);
  if (g.start_marks.size() > MAX_MARKS) std::abort();
  for (const MoveNode& n : g.nodes) {
    if (n.depth > MAX_VARIATION_DEPTH || n.marks.size() > MAX_MARKS) std::abort();
    if (n.from_square.has_value() != n.to_square.has_value()) std::abort();
  }
  (void)flatten_move_tree(g);
  (void)game_position_keys(g);
  return 0;
}
