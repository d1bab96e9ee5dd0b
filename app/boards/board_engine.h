#pragma once
// The chess engine beside the board: which engine runs (asked on a job
// when first needed), the analysis of the position under the cursor (one
// job and one engine process per position), the review of the whole game,
// and the keys that use them: the lines 1–5, a, b, g, w and s.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/boards/board_draw.h"
#include "app/boards/position_search.h"
#include "app/term/text.h"
#include "core/base/stop.h"
#include "core/engine/engine_choice.h"
#include "core/engine/game_review.h"
#include "core/engine/position_analysis.h"

namespace quendral {

struct App;
class JobOwner;

// What one analysis job found for a position, or why it found nothing.
struct EngineResult {
  std::string fen;
  std::optional<EngineAnalysis> analysis;
  std::string failed;  // rendered
};

struct BoardEngine {
  std::optional<EngineChoice> choice;
  bool choosing = false;
  // The running analysis: its position, its stop and its number (an
  // older job's answer is dropped).
  std::optional<std::string> job_fen;
  std::optional<StopFlag> job_stop;
  std::uint64_t generation = 0;
  std::optional<EngineResult> result;
  // The review of the game on the board.
  std::optional<ReviewState> review;
  std::optional<StopFlag> review_stop;
  bool review_wanted = false;
  // The games that reach the position, asked of the search helper.
  PositionSearch positions;
  bool pump_started = false;

  ~BoardEngine();
};

// The keys.
void engine_line_key(BoardView& view, std::size_t line);
void best_move_key(BoardView& view);
void toggle_engine_analysis(BoardView& view);
void toggle_review(BoardView& view);
void save_annotated_game(BoardView& view);
void save_played_line(BoardView& view);
// Esc back to the list, or another game of the file on the board: the
// review stops and is let go.
void drop_review(BoardView& view);

// Starts, replaces or stops the analysis as the position under the cursor
// changes, starts a review asked for once the engine is known, and keeps
// the view's upkeep going while either runs. True when the screen changed.
bool pump_board_engine(App& app, const JobOwner& owner, BoardView& view);

// The engine's lines for the side panel while analysis is on.
std::vector<term::Line> engine_panel_lines(const BoardView& view, const BoardStyles& styles, std::size_t width);
// How far the review has got, or how it ended, while a review exists.
std::optional<term::Line> review_progress_line(const BoardView& view, const BoardStyles& styles, std::size_t width);

}  // namespace quendral
