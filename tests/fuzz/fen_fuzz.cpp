// Fuzzes the reading of a FEN: any text gives a position or none, never a
// crash; a position read writes a FEN that reads back to the same key, and
// its legal moves can each be played and named.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/position_keys.h"
#include "core/chess/san.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto position = parse_fen(text);
  if (!position) return 0;
  const auto again = parse_fen(position->fen());
  if (!again || polyglot_key(*again) != polyglot_key(*position)) std::abort();
  MoveList moves;
  position->legal_moves(moves);
  for (const Move& m : moves) {
    const std::string san = san_of_move(*position, m);
    const auto back = parse_san(*position, san);
    if (!back || !(*back == m)) std::abort();
  }
  return 0;
}
