#pragma once
// One chess move as the board view plays it and offers it: its SAN, its
// UCI text, the position after it and the squares the board marks.

#include <cstdint>
#include <optional>
#include <string>

#include "core/chess/position.h"

namespace quendral::chess {

struct PlayedMove {
  std::string san;
  std::string uci;
  std::string fen_after;
  std::optional<char> promotion;  // 'q', 'r', 'b' or 'n'
  std::uint16_t number = 1;       // the full-move number before the move
  bool white = true;
  std::uint8_t from = 0;
  std::uint8_t to = 0;            // castling: the king's own square
};

// `move` must be legal in `position`.
PlayedMove describe_move(const Position& position, const Move& move);

// From and to square and a promotion letter; castling as the king's own
// two-square move (e1g1, e8c8).
std::string move_to_uci(const Position& position, const Move& move);

}  // namespace quendral::chess
