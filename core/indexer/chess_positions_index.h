#pragma once
// The positions of the games in the indexed chess files: for every game
// file the reading pass has just read, its old rows in `positions` are
// replaced by the Polyglot key of every position of every game with the
// file's id and the game's number, within caps on games and positions per
// file. The game readers (PGN moves, Scid and ChessBase databases) are
// given by the caller; the reading pass gives the chess records' own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::uint32_t GAMES_PER_FILE = 100000;
inline constexpr std::uint64_t POSITIONS_PER_FILE = 2000000;
inline constexpr std::size_t POSITIONS_FLUSH = 100000;
inline constexpr std::int64_t POSITIONS_DELETE_CHUNK = 50000;
inline constexpr std::uint64_t GAME_FILE_READ_LIMIT = 1073741824;  // 1 GiB

struct ChessGameReaders {
  // The keys of a game's positions from its PGN text: those after each
  // main-line move, never the start position's.
  std::function<std::vector<std::uint64_t>(std::string_view pgn)> position_keys;
  // The games of a database (".si4", ".si5", ".cbh", ".cbv") as PGN text,
  // in order, until the callback answers false. A game that cannot be read
  // comes as the empty game "*\n" (ChessBase) or ends the file (Scid).
  std::function<void(const std::string& path, const std::function<bool(std::string_view pgn)>& each_game)>
      database_games;
  // The text of a compressed game file (".pgn.gz", ".pgn.zst") line by line
  // with line breaks, at most `limit` bytes, until the callback answers false.
  std::function<void(const std::string& path, std::uint64_t limit,
                     const std::function<bool(std::string_view line)>& each_line)>
      compressed_lines;
  // The games of a game-text file (".pgn", ".pgn.gz", ".pgn.zst") as text,
  // in file order, reading at most `limit` bytes of text, until the callback
  // answers false. When set it is used instead of the lines above.
  std::function<void(const std::string& path, std::uint64_t limit,
                     const std::function<bool(std::string_view pgn)>& each_game)>
      text_games;
};

// The program's readers: the games of text files and their keys from the
// chess records, and the games of Scid databases.
ChessGameReaders chess_record_readers();

// ".pgn", ".pgn.gz", ".pgn.zst", ".si4", ".si5", ".cbh", ".cbv", any case.
bool is_chess_game_file(std::string_view path);

// Replaces the file's positions. A stop while its games are read puts the
// file back among the unread (`has_text` NULL). Only store errors fail.
// Empty members of `readers`: none of that kind.
Status index_chess_positions(SearchStore& store, std::int64_t id, const std::string& path, const StopFlag& stop,
                             const ChessGameReaders& readers);

}  // namespace quendral
