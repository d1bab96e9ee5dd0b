#include "app/boards/game_list.h"

#include "app/term/buffer.h"

namespace quendral {

// The game lists of games files come with their listing; until then no view
// has a list, and nothing here is reached.
void refilter_games(BoardView& view) {
  if (!view.list) return;
  view.list->list_row = 0;
  view.list->list_top = 0;
}

void start_games_load(BoardView&, std::uint32_t) {}

}  // namespace quendral

namespace quendral {

void draw_game_list(const BoardView&, term::Buffer&, term::Rect, const Theme&) {}

}  // namespace quendral
