#pragma once
// A line of viewed or edited text turned into terminal cells: highlighted
// pieces in the theme's roles (comments in italics), marked byte ranges (a
// search hit, a selection) in the cursor role, control characters as "·",
// and tabs as spaces up to the next multiple of 4 columns, counted in the
// display width of what stands before them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/style.h"
#include "app/ui/styled_line.h"
#include "core/config/theme.h"

namespace quendral {

struct TextCell {
  std::string symbol;       // one cluster, or one space of a tab
  std::size_t width = 1;    // columns it takes, at least 1 (0-width clusters join the cell before)
  term::Style style;
  std::size_t byte = 0;     // where it starts in the line
};

// The styles a text view draws with.
struct TextStyles {
  explicit TextStyles(const Theme& theme);
  const Theme& theme;
  term::Style panel;   // the text's own colours
  term::Style marked;  // hits and the selection (the cursor role)
  // A piece in `role`: its foreground on the panel's background, italics for "hidden".
  term::Style of_role(std::string_view role) const;
};

// The cells of a line; bytes inside one of `marks` ([begin, end) ranges)
// are drawn marked.
std::vector<TextCell> text_cells(const StyledLine& line, const TextStyles& styles,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& marks);

// The column a tab standing at `column` reaches: the next multiple of 4.
std::size_t next_tab_stop(std::size_t column);

// A line of text drawn as it stands (an answer of a model) with each tab as
// the spaces up to its stop, the columns counted as `text_cells` counts them.
std::string tabs_as_spaces(std::string_view line);

// Draws `cells` on row `y` from column `x`, skipping the first `skip`
// columns and drawing at most `width`. A wide cell cut by either edge is
// left out.
void draw_cells(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, const std::vector<TextCell>& cells,
                std::size_t skip, std::size_t width);

}  // namespace quendral
