#pragma once
// The lines under the chess board that sum up the position shown: whose
// move it is, the arrows of the current move's comment, the evaluation bar
// and, once the game is reviewed, the graph of its evaluations.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/boards/board_draw.h"
#include "app/term/text.h"
#include "core/chess/game_record.h"
#include "core/engine/engine_lines.h"

namespace quendral {

// The score the bar shows for the position on the board: the previewed
// line's, the review's for the move on the board, else the analysis's
// first line when it is of this position.
std::optional<Evaluation> shown_score(const BoardView& view);

// The lines, in order, each left out when it has nothing to say; `marks`
// are those of the move on the board (none while the user's line or a
// preview is shown).
std::vector<term::Line> lines_under_board(const BoardView& view, const BoardStyles& styles,
                                          const std::optional<ShownPosition>& shown,
                                          const std::vector<chess::BoardMark>* marks, const BoardLayout& layout);

}  // namespace quendral
