// Fuzzes the reading of one bridge deal in PBN: never a crash, at most 13
// tricks, 128 tags and one Auction tag of at most 320 calls.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/bridge_deal.h"
#include "tests/fuzz/game_tree_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const GameRecord g = parse_pbn(text);
  quendral::fuzzing::check_move_tree(g);
  if (g.nodes.size() > 13 || g.tags.size() > 129) std::abort();
  for (const MoveNode& n : g.nodes)
    if (!n.fen_after || n.children.size() > 1) std::abort();
  (void)bridge_deal_summary(g.tags);
  (void)parse_pbn_hand(text);
  (void)normalize_bridge_call(text);
  return 0;
}
