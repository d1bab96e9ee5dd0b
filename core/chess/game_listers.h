#pragma once
// The listers behind open_game_list: each runs on the list's own thread,
// reads its file once from start to end and fills the shared list.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/chess/game_list.h"

namespace quendral::chess {

enum class DatabaseKind : std::uint8_t { None, Scid, ChessBase };
// By the file name's last extension (".si4"/".si5", ".cbh"/".cbv", any case).
DatabaseKind database_kind_of(std::string_view path);

struct ListerJob {
  std::string path;
  std::uint8_t kind = 0;
  std::shared_ptr<GameList> list;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_read;
  StopFlag stop;
  GameListLimits limits;
  std::shared_ptr<const ScidDatabase> scid;
  bool chessbase = false;
  std::uint64_t size = 0;  // the progress total
};

// Opens the Scid database of the index at `job.path` for its lister.
Result<std::shared_ptr<const ScidDatabase>> open_scid_lister(ListerJob& job);

// Runs the lister that fits the job; the list ends done.
void run_game_lister(ListerJob& job);

// The PGN text of game `number` (from 0) of the database.
Result<std::string> read_scid_game_text(const ScidDatabase& database, std::uint64_t number);

void list_pgn_games(ListerJob& job);
void list_scid_games(ListerJob& job);
// A ".cbv" archive is unpacked first: the first half of the progress.
void list_cbh_games(ListerJob& job);

}  // namespace quendral::chess
