#include "app/boards/picture_level.h"

#include "app/term/board_pictures.h"
#include "app/term/picture_detection.h"
#include "core/i18n/tr.h"

namespace quendral {

void settle_picture_level(BoardView& view) {
  view.pictures = terminal_picture_support(view.config.pieces);
  view.terminal_pictures.reset();
  if (view.pictures == GlyphLevel::Pictures) {
    if (const std::optional<PictureSupport> support = detect_picture_support()) {
      view.terminal_pictures.reset(new TerminalPictures(*support));
      return;
    }
    view.pictures = GlyphLevel::Quadrants;
  }
  if (view.config.pieces == "pictures" && !view.note) view.note = tr("chess.pictures_none");
}

}  // namespace quendral
