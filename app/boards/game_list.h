#pragma once
// The list of a games file in the board view: the filter the keys change,
// the shown rows recomputed from it, and one game read onto the board.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/boards/board_view.h"
#include "app/boards/game_list_state.h"

namespace quendral {

struct App;
class JobOwner;

// The board view in front with a games file's list; none when another
// screen stands there (the view closed while a job of it ran).
BoardView* board_view_of(App& app);

// Recomputes the shown rows for the filter, back on the first row.
void refilter_games(BoardView& view);
// Reads game `game` of the file onto the board, on a job.
void start_games_load(BoardView& view, std::uint32_t game);

// The view's upkeep while its screen stands: the game read, the list
// refreshed while the file is listed (refiltered on a job), the game a hit
// waits for.
void start_board_view_pump(App& app, const JobOwner& owner);

// The status line over the list.
std::string game_list_status(const BoardView& view);
// The width of the opening column for the kind and the list's width.
std::size_t game_list_opening_width(GameFileKind kind, std::size_t width);

// The years prompt's text: "1990-2000", "1990-", "-2000" or "".
std::string years_text(const GameListFilter& filter);
// Sets both bounds from a typed text: "1990" is that one year, either
// side of a "-" may be empty; what does not read clears its bound.
void apply_years_text(GameListFilter& filter, std::string_view text);
// The sort that "s" steps to.
std::uint8_t next_sort_key(std::uint8_t key);

}  // namespace quendral
