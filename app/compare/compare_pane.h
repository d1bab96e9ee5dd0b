#pragma once
// Drawing the compare view: a double-lined frame titled with both files,
// the summary of the outcome, the body (text rows, hex rows, the facts of
// two pictures, or nothing), the status line and the key help.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/ui/styled_line.h"
#include "core/compare/compare_rows.h"
#include "core/config/theme.h"

namespace quendral {

struct FileCompareView;
struct TextCell;

void draw_compare_view(const FileCompareView& view, term::Buffer& buffer, term::Rect area, const Theme& theme);

// The cells of one side of a text row, `width` columns: the gutter (number,
// sign and a space, in the cursor role on the cursor row), then the line
// scrolled by `column`, changed ranges in reverse video, filled with spaces.
// `pieces`: the line's text as the highlighting gives it (none: plain).
void draw_compare_line(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, std::size_t width,
                       const CompareRow& row, bool left, std::size_t number_width, bool cursor_row,
                       std::uint64_t column, const Theme& theme, const StyledLine* pieces = nullptr);

// The 16 bytes of one side as hex cells, bytes that the other side lacks or
// holds otherwise marked: 50 columns.
std::vector<TextCell> hex_cells(std::string_view bytes, std::string_view other, const Theme& theme);

// The lines of one row of a byte compare at `offset`: one line when `wide`
// (110 columns and more), else two.
std::vector<std::vector<TextCell>> byte_row_lines(std::uint64_t offset, std::string_view left,
                                                  std::string_view right, bool wide, bool cursor_row,
                                                  const Theme& theme);

}  // namespace quendral
