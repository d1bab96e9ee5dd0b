#pragma once
// Reading one draughts game in PDN into a `GameRecord`: tags, the variant
// and start position, the move tree with comments, glyphs and variations,
// every move played on the board. It never fails: a move that cannot be
// played stays as text without a position, and the first one is noted.

#include <string_view>

#include "core/chess/game_record.h"

namespace quendral::chess {

GameRecord parse_pdn(std::string_view text);

}  // namespace quendral::chess
