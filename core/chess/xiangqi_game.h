#pragma once
// Reading one xiangqi game of PGN-like text into a `GameRecord`: tags, a FEN
// start, moves in coordinates (h2e2), WXF (C2.5, +R.5) or Chinese
// characters, comments, glyphs and variations, every move played on the
// board. It never fails: a move that cannot be played stays as text, and the
// first one is noted.

#include <string_view>

#include "core/chess/game_record.h"

namespace quendral::chess {

GameRecord read_xiangqi_game(std::string_view text);

}  // namespace quendral::chess
