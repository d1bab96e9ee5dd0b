// The chess records' readers as the index of positions takes them: a game
// text file walked game by game in the same order as its summary lines, each
// game's keys from its main line.

#include <atomic>

#include "core/chess/game_summary.h"
#include "core/chess/pgn_game.h"
#include "core/chess/position_keys.h"
#include "core/chess/record_files.h"
#include "core/indexer/chess_positions_index.h"

namespace quendral {

ChessGameReaders chess_record_readers() {
  ChessGameReaders readers;
  readers.position_keys = [](std::string_view pgn) {
    return chess::game_position_keys(chess::parse_pgn_game(pgn));
  };
  readers.text_games = [](const std::string& path, std::uint64_t limit,
                          const std::function<bool(std::string_view)>& each_game) {
    std::atomic<std::uint64_t> counter{0};
    auto stream = chess::open_game_text_file(path, counter, limit);
    if (!stream) return;
    (void)chess::walk_text_games(*stream, 0, true,
                                 [&](const chess::GameRowFields&, std::string_view text) { return each_game(text); });
  };
  return readers;
}

}  // namespace quendral
