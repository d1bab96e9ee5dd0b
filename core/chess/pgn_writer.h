#pragma once
// One line of moves written as PGN text: the given tags (less FEN, SetUp,
// Result and PlyCount) with the seven-tag defaults after them, the start
// position when it is not the standard one, and the moves as given,
// numbered while they can be played, in lines below 80 bytes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral::chess {

std::string line_to_pgn(const std::vector<std::pair<std::string, std::string>>& tags, std::string_view start_fen,
                        const std::vector<std::string>& moves);

}  // namespace quendral::chess
