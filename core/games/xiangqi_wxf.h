#pragma once
// Xiangqi moves in WXF notation (piece, file, direction, number: C2.5,
// H8+7, +R.5) on a position: the pieces of one kind on a file, where a
// piece goes under a move, and the choice among several candidates. Only
// the notation's geometry counts, not the rules of the pieces' paths.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/games/xiangqi_records.h"

namespace quendral {

// The points of the side to move's pieces of `kind` (lower case) on the
// file, in rows first_row … end_row − 1, top row first.
std::vector<std::uint8_t> xiangqi_file_pieces(const XiangqiPosition& position, std::uint8_t file,
                                              std::uint8_t first_row, std::uint8_t end_row, char kind);

// The target of the move from `from`; `forward` is −1 for Red, +1 for Black.
std::optional<std::uint8_t> xiangqi_wxf_move_matches(bool red_to_move, std::uint8_t from, char kind, char direction,
                                                     std::uint8_t number, int forward);

// The first candidate whose target is empty or the other side's, taken off
// the front of `candidates` with those before it.
std::optional<std::uint8_t> find_xiangqi_wxf_move(std::span<const std::uint8_t>& candidates,
                                                  const XiangqiPosition& position, char kind, char direction,
                                                  std::uint8_t number, int forward);

// The origin and target of a four-character WXF move ("C2.5", "+P.5"), or
// none when it names no move of the side to move.
struct XiangqiMoveSquares {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};
std::optional<XiangqiMoveSquares> resolve_xiangqi_wxf(const XiangqiPosition& position, std::string_view move);

}  // namespace quendral
