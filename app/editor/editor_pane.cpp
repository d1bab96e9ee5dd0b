/*
 * Draws one frame of the editor in an order that matters. The frame comes first, because its bands
 * give the size of the text area; then the scrolling to the cursor settles top, rows and column;
 * then the shown lines are highlighted and drawn, and the footer comes last. Highlighting before
 * scrolling would fetch the wrong lines, as its window is computed from top and rows. The returned
 * cursor position uses the same values, so it stays on the character it belongs to.
 */
#include "app/editor/editor_pane.h"

#include <algorithm>

#include "app/editor/editor.h"
#include "app/ui/text_cells.h"
#include "app/ui/theme_style.h"
#include "app/ui/view_frame.h"

namespace quendral {

std::optional<term::Position> draw_editor(term::Buffer& buffer, term::Rect area, const Theme& theme, Editor& editor) {
  // The test keeps an area of 0 or 1 columns from turning into a huge width when 2 is subtracted.
  const std::string status = editor_status_text(editor, area.width > 2 ? area.width - 2 : 0);
  // The keys take the rows they need (three at 80 columns), so that the
  // last of them, Esc, shows.
  const ViewBands bands = draw_view_frame(buffer, area, theme, editor_title(editor), editor.keys_hint, status, 3);
  const term::Rect text_area = bands.text;
  const EditBuffer& b = editor.buffer;
  const std::size_t count = b.line_count();
  std::size_t digits = 1;
  // One more digit for each division: 120 goes to 12 and then 1, so digits is 3 and the gutter 5
  // columns, with a blank on either side of the number.
  for (std::size_t n = count; n >= 10; n /= 10) ++digits;
  // In a frame narrower than the line numbers, they are cut at its edge
  // and no text is shown.
  const std::size_t gutter = std::min<std::size_t>(digits + 2, text_area.width);
  const std::size_t text_width = text_area.width - gutter;
  scroll_editor_to_cursor(editor, text_area.height, std::max<std::size_t>(text_width, 1));

  const TextStyles styles(theme);
  term::Style number_style = styles.panel;
  if (auto fg = parse_hex_color(theme.hidden.fg)) number_style.fg = fg;
  const auto selection = b.selection();
  const std::size_t shown = std::min(editor.rows, count - editor.top);
  const std::vector<StyledLine> lines =
      highlight_window(editor.highlighting, editor.top, shown, [&](std::size_t from, std::size_t to, std::size_t) {
        // The highlighter may ask for lines past the end: the range is cut at the line count, and
        // one that starts there gives an empty list instead of iterators beyond the text.
        to = std::min(to, count);
        return from < to ? std::vector<std::string>(b.lines().begin() + static_cast<std::ptrdiff_t>(from),
                                                     b.lines().begin() + static_cast<std::ptrdiff_t>(to))
                         : std::vector<std::string>();
      });
  const TextPosition cursor = b.cursor();
  for (std::size_t i = 0; i < lines.size() && i < text_area.height; ++i) {
    const std::size_t line = editor.top + i;
    const std::uint16_t y = static_cast<std::uint16_t>(text_area.y + i);
    const std::string digits_text = std::to_string(line + 1);
    const std::string number = " " + std::string(digits - std::min(digits, digits_text.size()), ' ') + digits_text + " ";
    buffer.set_stringn(text_area.x, y, number, gutter, line == cursor.line ? styles.panel : number_style);

    std::vector<std::pair<std::size_t, std::size_t>> marks;
    StyledLine styled = lines[i];
    if (selection && line >= selection->first.line && line <= selection->second.line) {
      const std::size_t begin = line == selection->first.line ? selection->first.offset : 0;
      const std::size_t length = b.lines()[line].size();
      // A line the selection runs past ends one beyond its text, so that the mark covers the blank
      // appended below for its line break: a line of 5 bytes gets the end 6.
      const std::size_t end = line == selection->second.line ? selection->second.offset : length + 1;
      marks.emplace_back(begin, end);
      if (line != selection->second.line) styled.push_back({std::nullopt, " "});  // the line break, selected
    }
    const std::vector<TextCell> cells = text_cells(styled, styles, marks);
    draw_cells(buffer, static_cast<std::uint16_t>(text_area.x + gutter), y, cells, editor.column, text_width);
  }

  draw_view_footer(buffer, bands, theme, status, editor.keys_hint);
  if (editor.question != EditorQuestion::None || editor.prompt || text_area.empty()) return std::nullopt;
  const std::size_t x = editor_display_column(b.lines()[cursor.line], cursor.offset);
  const std::size_t left = text_area.x + gutter;
  // With the cursor at display column 50 and a horizontal offset of 30 it stands 20 cells right of
  // the gutter. The inner min keeps the subtraction from going below zero, the outer one keeps the
  // cursor inside the text area.
  const std::size_t at = std::min(left + x - std::min(x, editor.column), static_cast<std::size_t>(text_area.right() - 1));
  return term::Position{static_cast<std::uint16_t>(at),
                        static_cast<std::uint16_t>(text_area.y + cursor.line - editor.top)};
}

}  // namespace quendral
