/*
 * Settles how pieces are drawn by taking the level the setting allows and confirming pictures with
 * the terminal before relying on them.
 */
#include "app/boards/picture_level.h"

#include "app/term/board_pictures.h"
#include "app/term/picture_detection.h"
#include "core/i18n/tr.h"

namespace quendral {

GlyphLevel settle_picture_level(std::string_view setting,
                                std::unique_ptr<TerminalPictures, ReleaseTerminalPictures>& pictures,
                                std::optional<std::string>& note) {
  GlyphLevel level = terminal_picture_support(setting);
  // Dropped first, so the state is set only when pictures are confirmed.
  pictures.reset();
  if (level == GlyphLevel::Pictures) {
    if (const std::optional<PictureSupport> support = detect_picture_support()) {
      pictures.reset(new TerminalPictures(*support));
      return level;
    }
    // Detection found no support, so block characters take over.
    level = GlyphLevel::Quadrants;
  }
  // Reached only without pictures.
  if (setting == "pictures" && !note) note = tr("chess.pictures_none");
  return level;
}

void settle_picture_level(BoardView& view) {
  view.pictures = settle_picture_level(view.config.pieces, view.terminal_pictures, view.note);
}

}  // namespace quendral
