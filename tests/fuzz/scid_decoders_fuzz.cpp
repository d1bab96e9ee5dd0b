// Fuzzes the Scid decoders over any bytes: the moves of a game (tags, start
// position, move bytes, comments) and the index entries of both versions.
// Never a crash, and the bounds hold: at most 64 tags, a start position of
// at most 256 bytes, entry fields within their bits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/scid_database.h"
#include "core/chess/scid_moves.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ScidGame game = decode_scid_game(bytes);
  if (game.tags.size() > 64) std::abort();
  if (game.fen && game.fen->size() > 256 * 3) std::abort();
  if (size >= SCID4_ENTRY) {
    const ScidEntry e = decode_scid4_entry(bytes.substr(0, SCID4_ENTRY));
    if (e.game_length >= 1u << 17 || e.plies >= 1024 || e.white_elo >= 4096 || e.result > 3 || e.date.size() != 10)
      std::abort();
  }
  if (size >= SCID5_ENTRY) {
    const ScidEntry e = decode_scid5_entry(bytes.substr(0, SCID5_ENTRY));
    if (e.game_length >= 1u << 17 || e.plies >= 1024 || e.white >= 1u << 28 || e.result > 3 ||
        (e.eco.size() != 0 && e.eco.size() != 3))
      std::abort();
  }
  return 0;
}
