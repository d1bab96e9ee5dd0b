// Fuzzes the reading of one draughts game in PDN: never a crash, the move
// tree holds together, and every position text reads back row by row.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/draughts_board.h"
#include "core/chess/pdn_game.h"
#include "tests/fuzz/game_tree_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const GameRecord g = parse_pdn(text);
  quendral::fuzzing::check_move_tree(g);
  for (const MoveNode& n : g.nodes) {
    if (n.depth > MAX_VARIATION_DEPTH) std::abort();
    if (!n.fen_after) continue;
    DraughtsRowReader rows(*n.fen_after);
    int count = 0;
    while (parse_draughts_position(rows))
      if (++count > 12) std::abort();
  }
  (void)draughts_variant_name(draughts_variant_of_game(g));
  return 0;
}
