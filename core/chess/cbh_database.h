#pragma once
// ChessBase databases, read only: the ".cbh" file of 46-byte game records
// beside its companions (".cbg" moves, ".cba" annotations, ".cbp" players,
// ".cbt" tournaments, ".cbj" 64-bit positions of large databases), or a
// ".cbv" archive of them. One game comes out as PGN text: its ten tags, the
// notes on what could not be read, its comments, moves and result.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/chess/cbh_notes.h"
#include "core/chess/game_record.h"
#include "core/platform/regular_file.h"

namespace quendral::chess {

inline constexpr std::size_t CBH_RECORD = 46;

// The last extension is "cbh" or "cbv", any case.
bool is_chessbase_path(std::string_view path);

struct CbhHeader {
  RegularFile file;
  std::uint64_t records = 0;  // game n is record n, from 1
};
Result<CbhHeader> check_cbh_header(const std::string& path);

// A ".cbp" or ".cbt" file opened for lookups by record number.
struct CbhNameTable {
  std::optional<RegularFile> file;
  std::uint64_t start = 0;
  std::uint32_t payload = 0;
  std::uint64_t count = 0;
  std::map<std::uint32_t, std::optional<std::string>> cache;
};
struct CbhCompanions {
  CbhNameTable players, tournaments;
};

// The path with the extension swapped: lower case when that file exists,
// else the extension in upper case, else the whole name in upper case when
// one of those exists, else lower case.
std::string cbh_companion_path(const std::string& path, std::string_view extension);
CbhNameTable open_cbh_name_table(const std::string& path);
std::optional<std::string> cbh_name_record(CbhNameTable& table, std::uint32_t number);
CbhCompanions open_cbh_companions(const std::string& path);

// Event, Site, Date, Round, White, Black, Result, WhiteElo, BlackElo, ECO,
// every one present; control characters dropped from the values.
std::vector<std::pair<std::string, std::string>> cbh_game_tags(std::string_view record, CbhCompanions& names);

// Whether the record holds a readable game.
bool cbh_record_holds_game(std::string_view record);

// Game `number` (from 1) of a ".cbh" database or ".cbv" archive as PGN text.
Result<std::string> read_cbh_games(const std::string& path, std::uint32_t number, const CbhNotes& notes = {});

// Every readable game of the database in order with its header (`position`
// is its record number); `each` answers false to stop. The archive of a
// ".cbv" is unpacked first, under `stop` and telling `unpacking` of its
// progress; `records_done` hears of the records read.
using CbhGameFn = std::function<bool(const GameRowFields& fields)>;
struct CbhWalkHooks {
  std::function<bool()> stop;
  std::function<void(std::uint64_t done, std::uint64_t total)> unpacking;
  std::function<void(std::uint64_t records)> records_done;
};
Status walk_cbh_games(const std::string& path, const CbhGameFn& each, const CbhWalkHooks& hooks = {});

// The steps of one game's reading.
Result<std::string> read_cbg_game(const std::string& path, std::uint64_t position);
bool needs_cbj_offsets(const std::string& cbg_path, const std::string& cba_path);
std::pair<std::uint64_t, std::uint64_t> read_cbj_offsets(const std::string& cbh_path, std::uint32_t number,
                                                         std::uint32_t game, std::uint32_t annotations);

}  // namespace quendral::chess
