#pragma once
// Drawing the find dialog: the frame, the query with its scope chips, the
// kind chips, the result area (the list, the syntax help, Ask's pane, or
// what to type), the helper's index status and the key hints.

#include <optional>
#include <string>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/helper/index_status.h"

namespace quendral {

struct App;
struct FindDialog;

// The dialog's rectangle on a screen `area`: 8 columns narrower (but at
// least 40, at most the screen) and 4 rows lower, centred.
term::Rect find_dialog_rect(term::Rect area);

// The index status row's text.
std::string find_status_text(const helper::Status& status);

// Draws the dialog; writes the settled selection and scroll back into it
// and gives where the terminal cursor goes.
std::optional<term::Position> draw_find_dialog(term::Buffer& buffer, term::Rect area, const App& app,
                                               FindDialog& dialog, const helper::Status& status);

}  // namespace quendral
