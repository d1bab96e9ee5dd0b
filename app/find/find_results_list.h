#pragma once
// The find dialog's list of results: each row as one or two styled lines
// (a hit with a snippet takes two, its matches marked), and the window of
// rows that keeps the selected one in sight.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/find/find_rows.h"
#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/text.h"
#include "core/config/theme.h"

namespace quendral {

struct FindDialog;

struct FindWindow {
  std::size_t first = 0;  // the new scroll
  std::size_t end = 0;    // one past the last row shown
};

// Search-hit colours over the dialog: `search_hit` where it sets a colour,
// else the dialog's; bold when either is.
term::Style hit_on_dialog_style(const Theme& theme);

// Scrolls only when the selection leaves the rows shown: upwards the
// selected row becomes the first, downwards just enough rows leave at the
// top for it to fit.
FindWindow find_results_window(const std::vector<FindRow>& rows, std::size_t scroll, std::size_t selected,
                               std::size_t height);

// " · Enter: " and the step that turns the reason's search on, when this
// build has it (`actions`); for the notices that can be dismissed also
// " · Del: not again".
std::string off_step_buttons(const helper::Off& off, const ActionAvailability& actions);

// The row's lines, `width` columns wide. `rest` is the query without its
// kind prefix (the Ask row quotes it).
std::vector<term::Line> find_row_lines(const FindRow& row, bool selected, std::size_t width, const Theme& theme,
                                       std::string_view rest, const ActionAvailability& actions);

// Draws the list into `area`; writes the settled selection and scroll
// back into the dialog.
void draw_find_results(term::Buffer& buffer, term::Rect area, const Theme& theme, FindDialog& dialog,
                       const std::vector<FindRow>& rows, std::string_view rest, const ActionAvailability& actions);

}  // namespace quendral
