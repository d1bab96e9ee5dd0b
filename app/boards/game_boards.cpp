/*
 * Picks the drawing for a game that is not chess by the view's kind, with draughts for kinds that
 * have no case, and gives nothing for chess or while no game is on the board.
 */
#include "app/boards/game_boards.h"

namespace quendral {

std::optional<DrawnBoard> draw_game_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                                          std::uint16_t height) {
  if (view.is_chess() || !view.game) return std::nullopt;
  switch (view.kind) {
    case GameFileKind::ShogiKif:
    case GameFileKind::ShogiCsa: return draw_shogi_board(view, styles, width, height);
    case GameFileKind::Xiangqi: return draw_xiangqi_board(view, styles, width, height);
    case GameFileKind::Bridge: return draw_bridge_table(view, styles);
    default: return draw_draughts_board(view, styles, width, height);
  }
}

}  // namespace quendral
