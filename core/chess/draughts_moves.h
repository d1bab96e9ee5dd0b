#pragma once
// What a written PDN move does on a draughts board: a step, a capture
// sequence found by a bounded search (its answers cached for the game), or
// in variants the search does not cover, the pieces taken along the written
// path. The record is trusted: compulsory and longest captures are not
// enforced; only moves that do not fit the board are refused.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/chess/draughts_board.h"

namespace quendral::chess {

inline constexpr std::uint64_t DRAUGHTS_SEARCH_BUDGET = 2000000;
inline constexpr std::uint32_t DRAUGHTS_SEARCH_STEPS = 20001;
inline constexpr std::size_t DRAUGHTS_CACHE_ENTRIES = 4096;

struct CaptureSequence {
  std::vector<std::uint8_t> path;  // from the start square
  std::vector<std::uint8_t> captured;
  bool operator==(const CaptureSequence&) const = default;
};

// The step budget and the cache of capture searches of one game.
struct CaptureSearchState {
  std::uint64_t budget = DRAUGHTS_SEARCH_BUDGET;
  std::map<std::pair<std::vector<std::uint8_t>, std::uint8_t>, std::vector<CaptureSequence>> cache;
};

struct PlayedDraughtsMove {
  DraughtsBoard board;
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};

std::optional<PlayedDraughtsMove> resolve_draughts_move(const DraughtsBoard& board, std::string_view move_text,
                                                        CaptureSearchState& search);
std::optional<std::vector<std::uint8_t>> draughts_move_squares(std::uint8_t width, std::uint8_t height,
                                                               std::string_view move_text);
// None when the budget ran out.
std::optional<std::vector<CaptureSequence>> find_capture_sequences(const DraughtsBoard& board, std::uint8_t start,
                                                                   CaptureSearchState& search);
bool reaches_promotion_row(const std::vector<std::uint8_t>& path, const DraughtsBoard& board);

}  // namespace quendral::chess
