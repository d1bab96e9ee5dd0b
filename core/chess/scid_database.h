#pragma once
// Scid databases, read only: the index file (".si4" with a header and
// 47-byte big-endian entries, or ".si5" with 56-byte little-endian ones),
// the name file of players, events, sites and rounds (".sn4" front-coded,
// ".sn5" as numbered records) and the game file (".sg4", ".sg5"). One game
// comes out as PGN text: tags from its entry and names, then its own tags,
// start position and moves.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/chess/game_record.h"

namespace quendral::chess {

struct ScidDatabase {
  std::string index_path;
  std::string game_path;
  std::array<std::vector<std::string>, 4> names;  // players, events, sites, rounds
  std::uint32_t game_count = 0;
  bool version5 = false;
};

struct ScidEntry {
  std::string eco;         // "B07"; empty for none
  std::string date;        // always filled, "????.??.??" for none
  std::string event_date;  // version 5 only, when stored
  std::uint32_t game_offset = 0;
  std::uint32_t game_length = 0;
  std::uint32_t white = 0, black = 0, event = 0, site = 0, round = 0;
  std::uint32_t plies = 0;
  std::uint16_t white_elo = 0, black_elo = 0;
  bool start_position = false;  // version 5: the game starts from a stored position
  std::uint8_t result = 0;      // 0 none, 1 white wins, 2 black wins, 3 draw
};

inline constexpr std::size_t SCID4_HEADER = 182;
inline constexpr std::size_t SCID4_ENTRY = 47;
inline constexpr std::size_t SCID5_ENTRY = 56;

// Version 5 when the extension is "si5" in any case, else version 4.
Result<ScidDatabase> open_scid_index(const std::string& path);

ScidEntry decode_scid4_entry(std::string_view bytes);  // 47 bytes
ScidEntry decode_scid5_entry(std::string_view bytes);  // 56 bytes
std::string scid_date_text(std::uint32_t value);
std::string scid_eco_text(std::uint32_t value);

// Game `number` (from 0) as PGN text.
Result<std::string> read_scid_games(const ScidDatabase& database, std::uint64_t number);

// Every game of the database in order, games from a stored position too,
// with the header its entry and the names give (`position` is the game's
// number); `each` answers false to stop.
using ScidGameFn = std::function<bool(const GameRowFields& fields)>;
Status walk_scid_games(const ScidDatabase& database, const ScidGameFn& each);

// A tag value made safe for a tag line: control characters dropped, '"' to
// "'", '\' to "/".
std::string clean_tag_value(std::string_view value);

}  // namespace quendral::chess
