#pragma once
// The searchable text of a games file: one summary line per game (players,
// event, site, date, opening, result), in file order, at most 4 MiB. The walk
// over the games of a text records file that makes it is the one the game
// lists and the index of positions use too, so that the n-th line belongs to
// the n-th game everywhere.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/chess/game_record.h"

namespace quendral::chess {

class GameTextStream;

inline constexpr std::size_t SUMMARY_TEXT_CAP = 4194304;  // 4 MiB
inline constexpr std::size_t GAME_TEXT_CAP = 16777216;    // 16 MiB

std::string game_summary_line(const GameRowFields& fields);

// Appends the line and a line feed when they fit below `cap`; false (and
// nothing appended) otherwise.
bool push_game_summary_line(std::string& out, std::size_t cap, const GameRowFields& fields);

// What the walk gives of each game beside its tags and byte range: its
// row's moves (the ply count and the first moves), or its text (at most 16
// MiB, decoded as UTF-8 or else Windows-1252) for a caller that reads the
// moves itself.
enum class WalkedGame : std::uint8_t { RowMoves, Text };

// Each game of a text records file of kind 0 (chess), 4 (draughts) or 5
// (xiangqi) with its header and byte range, and what `gives` asks for.
// `each` answers false to stop. Read errors end the walk with the error.
// With `count_every_move` the ply count covers the whole main line, not only
// the first moves kept for the opening.
using WalkedGameFn = std::function<bool(const GameRowFields& fields, std::string_view text)>;
Status walk_text_games(GameTextStream& stream, std::uint8_t kind, WalkedGame gives, const WalkedGameFn& each,
                       bool count_every_move = false);

// Each game of a games file of any kind (text records, Scid databases) with
// its header, in file order: the games of its game list, its summary lines
// and its search hits. `each` answers false to stop.
using GameHeaderFn = std::function<bool(const GameRowFields& fields)>;
Status walk_game_file(const std::string& path, const GameHeaderFn& each);

// The summary lines of the file, or none when it gives none or cannot be
// read.
std::optional<std::string> game_file_summary_text(const std::string& path);

}  // namespace quendral::chess
