#pragma once
// The one line a Go game collection's text gives for each game.

#include <cstddef>
#include <string>

#include "core/games/go_game_summary.h"

namespace quendral {

// "Black 9p – White · Name · Event · Round · Place · Date · Result", the
// empty pieces left out.
std::string sgf_game_line(const GoGameSummary& game);

// Appends the game's line and a line feed while the text stays below
// `limit` (strictly); whether it was appended.
bool append_capped(std::string& text, std::size_t limit, const GoGameSummary& game);

}  // namespace quendral
