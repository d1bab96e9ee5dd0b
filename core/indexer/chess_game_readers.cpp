// The chess records' readers as the index of positions takes them: a game
// text file walked game by game in the same order as its summary lines, each
// game's keys from its main line; the games of Scid and ChessBase databases
// by number.

#include <atomic>

#include "core/chess/cbh_database.h"
#include "core/chess/game_listers.h"
#include "core/chess/game_summary.h"
#include "core/chess/pgn_game.h"
#include "core/chess/position_keys.h"
#include "core/chess/record_files.h"
#include "core/chess/scid_database.h"
#include "core/indexer/chess_positions_index.h"

namespace quendral {

ChessGameReaders chess_record_readers() {
  ChessGameReaders readers;
  readers.position_keys = [](std::string_view pgn) {
    return chess::game_position_keys(chess::parse_pgn_game(pgn, chess::PgnPositions::KeyOnly));
  };
  readers.text_games = [](const std::string& path, std::uint64_t limit,
                          const std::function<bool(std::string_view)>& each_game) {
    std::atomic<std::uint64_t> counter{0};
    auto stream = chess::open_game_text_file(path, counter, limit);
    if (!stream) return;
    (void)chess::walk_text_games(*stream, 0, chess::WalkedGame::Text,
                                 [&](const chess::GameRowFields&, std::string_view text) { return each_game(text); });
  };
  // Every game of a Scid database in its numbering, those from a stored
  // start position too, so that a hit's game number is its row in the game
  // list.
  readers.database_games = [](const std::string& path, const std::function<bool(std::string_view)>& each_game) {
    if (chess::database_kind_of(path) == chess::DatabaseKind::ChessBase) {
      // The games the ChessBase walk lists, by their record numbers; one that
      // cannot be read is the empty game, so that the numbering holds.
      std::vector<std::uint32_t> numbers;
      (void)chess::walk_cbh_games(path, [&](const chess::GameRowFields& fields) {
        numbers.push_back(static_cast<std::uint32_t>(fields.position));
        return numbers.size() < GAMES_PER_FILE;
      });
      for (const std::uint32_t n : numbers) {
        auto pgn = chess::read_cbh_games(path, n);
        if (!each_game(pgn ? std::string_view(*pgn) : std::string_view("*\n"))) return;
      }
      return;
    }
    if (chess::database_kind_of(path) != chess::DatabaseKind::Scid) return;
    auto database = chess::open_scid_index(path);
    if (!database) return;
    for (std::uint32_t n = 0; n < database->game_count; ++n) {
      auto pgn = chess::read_scid_games(*database, n);
      if (!pgn || !each_game(*pgn)) return;
    }
  };
  return readers;
}

}  // namespace quendral
