#pragma once
// "p" on the board: the games in the search store that reach the position
// shown, asked of the search helper on a job, listed beside the board and
// opened from there (a game of this file loads on the board, a game of
// another file opens that file's board at the game).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/boards/board_draw.h"
#include "app/term/text.h"

namespace quendral {

struct App;
class JobOwner;
struct KeyChord;

struct PositionHit {
  std::string file;
  std::uint32_t game = 0;  // counted from 0
};

struct PositionSearch {
  bool wanted = false;
  std::optional<std::string> fen;  // of the search asked for
  std::uint64_t generation = 0;
  std::optional<std::vector<PositionHit>> hits;
  std::size_t choice = 0;
  // A hit in another file, chosen: the screen opens that file at the game.
  std::optional<PositionHit> open_other;
};

void request_position_search(BoardView& view);
// The search asked for, started on a job (nothing without a helper).
bool pump_position_search(App& app, const JobOwner& owner, BoardView& view);
// The keys while the hits are listed.
void position_hits_keys(BoardView& view, const KeyChord& key);
// The title and the hits in `rows` rows, scrolled to keep the chosen one.
std::vector<term::Line> position_hit_lines(const BoardView& view, const BoardStyles& styles, std::size_t width,
                                          std::size_t rows);

}  // namespace quendral
