#pragma once
// The command row above the key bar: the status text (the quick-search
// prompt or a status message) when there is one, else the command line with
// the active folder as its prompt and, while nothing is typed, the hint.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/term/rect.h"
#include "app/term/screen.h"

namespace quendral {

struct App;

// Rows the command row may take for a long status text.
inline constexpr size_t kCommandRowMaxRows = 4;

// What the command row shows instead of the command line: the quick-search
// prompt while quick search is on, else the status message (line feeds made
// spaces) while the command line is empty; none otherwise.
std::optional<std::string> status_text(const App& app);

// The status text broken into at most `rows` lines for a band `width`
// columns wide: lines past the last row are joined onto it with spaces.
std::vector<std::string> status_rows(const std::string& text, size_t width, size_t rows);

// The command line as the row shows it: each line end of a pasted text as ⏎.
std::string shown_command_line(std::string_view line);

// Rows the command row takes on a terminal `width` columns wide: 1 without a
// status text, else one per wrapped line, at most kCommandRowMaxRows.
size_t command_row_height(const std::optional<std::string>& status, size_t width);

// Draws the command row into `band`. With the command line shown and nothing
// in front of the panels, places the cursor after what is typed.
void draw_command_row(term::Frame& frame, const App& app, term::Rect band, const std::optional<std::string>& status);

}  // namespace quendral
