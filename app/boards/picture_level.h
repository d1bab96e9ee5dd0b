#pragma once
// Whether the board view draws its pieces as the terminal's own pictures:
// decided on the run loop when the view opens, since it may ask the terminal.

#include "app/boards/board_view.h"

namespace quendral {

// The drawing level of the pieces for the `pieces` setting and the
// terminal; at the pictures level `pictures` gets the state the pictures
// are drawn with. With "pictures" asked for on a terminal that shows none,
// `note` says so (unless it holds something already).
GlyphLevel settle_picture_level(std::string_view setting,
                                std::unique_ptr<TerminalPictures, ReleaseTerminalPictures>& pictures,
                                std::optional<std::string>& note);

// Sets the view's drawing level from its `pieces` setting and the terminal,
// with the picture state at the pictures level; with "pictures" asked for
// on a terminal that shows none, the note says so.
void settle_picture_level(BoardView& view);

}  // namespace quendral
