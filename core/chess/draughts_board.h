#pragma once
// Draughts as PDN records write it: the variant (board size, who moves
// first, capture rules) told by a game's tags or first move, the numbered
// dark squares, the board with its piece codes, and the one-line position
// text a record keeps for every move.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/message.h"
#include "core/chess/game_record.h"

namespace quendral::chess {

struct DraughtsVariant {
  bool black_first = false;
  bool men_capture_backwards = true;
  bool flying_kings = true;
  std::uint8_t game_type = 20;
  std::uint8_t width = 10;
  std::uint8_t height = 10;
  bool operator==(const DraughtsVariant&) const = default;
};

// The preset of a PDN GameType number (unknown numbers: 8 × 8, White first,
// no backward captures, no flying kings).
DraughtsVariant draughts_variant_preset(std::uint8_t game_type);

// Piece codes: 0 empty, 1 White man, 2 White king, 3 Black man, 4 Black king.
// Row 0 is the top, Black's home side.
struct DraughtsBoard {
  std::vector<std::uint8_t> squares;
  std::uint32_t move_number = 1;
  DraughtsVariant variant;
  bool white_to_move = true;
};

using DraughtsTags = std::vector<std::pair<std::string, std::string>>;

DraughtsVariant detect_draughts_variant(const DraughtsTags& tags, std::optional<std::string_view> first_move);
DraughtsVariant draughts_variant_of_game(const GameRecord& game);
// "International draughts, 10×10" and the like, as a catalog message.
Message draughts_variant_name(const DraughtsVariant& variant);

// A square number (1 … w·h/2) or a letter and rank ("a1" the bottom left).
std::optional<std::uint8_t> draughts_square_index(std::uint8_t width, std::uint8_t height, std::string_view token);
std::string draughts_position_text(const DraughtsBoard& board);

// One row of a position text at a time: each call takes the next row of
// `rows` (the text up to its first white space, cut at "/" into at most 12
// rows); none when there is no further row. Cells are empty (0) or hold the
// character written.
class DraughtsRowReader {
 public:
  explicit DraughtsRowReader(std::string_view position_text);
  std::optional<std::vector<char>> next();

 private:
  std::vector<std::string_view> rows_;
  std::size_t at_ = 0;
};
std::optional<std::vector<char>> parse_draughts_position(DraughtsRowReader& rows);

}  // namespace quendral::chess
