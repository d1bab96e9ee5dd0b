// Fuzzes the reading of shogi records: the bytes decoded as a file's text
// (UTF-8 or Shift_JIS) and read in both forms, KIF and CSA. Never a crash,
// and the bounds hold: tags, nodes, hand counts, and every position text
// reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/shogi_record.h"
#include "tests/fuzz/game_tree_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = decode_shogi_text(bytes);
  for (std::uint8_t form : {SHOGI_KIF, SHOGI_CSA}) {
    const GameRecord g = parse_shogi_record(text, form);
    quendral::fuzzing::check_move_tree(g);
    if (g.tags.size() > SHOGI_TAG_LIMIT || g.result.empty()) std::abort();
    if (!parse_sfen(g.start_fen)) std::abort();
    for (const MoveNode& n : g.nodes) {
      if (!n.fen_after) std::abort();
      const auto p = parse_sfen(*n.fen_after);
      if (!p || shogi_position_sfen(*p) != *n.fen_after) std::abort();
    }
  }
  (void)parse_sfen(bytes);
  (void)parse_kanji_number(text);
  return 0;
}
