#pragma once
// Chess positions as text and as keys: a FEN completed to six fields, read
// in standard or Chess960 style (dropping an impossible en-passant square or
// castling rights rather than refusing), the position's Polyglot key, and
// the keys a game gives the index of positions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/chess/game_record.h"
#include "core/chess/position.h"

namespace quendral::chess {

std::string complete_fen(std::string_view text);
std::optional<Position> parse_fen(std::string_view text);
std::uint64_t polyglot_key(const Position& position);
// Why a FEN does not read when a counter of it is too large: its half-move
// clock or full-move number above 4294967295, the most a move number
// holds. None when both counters are within it, or are no numbers at all.
std::optional<Error> fen_counter_error(std::string_view text);

// The keys after each main-line move up to the first without a position,
// sorted, without duplicates; never the start position's.
std::vector<std::uint64_t> game_position_keys(const GameRecord& game);

}  // namespace quendral::chess
