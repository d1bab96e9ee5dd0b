#include "app/viewer/viewer_pane.h"

#include <algorithm>

#include "app/ui/text_cells.h"
#include "app/ui/theme_style.h"
#include "app/ui/view_frame.h"
#include "app/viewer/viewer.h"
#include "app/viewer/viewer_wrap.h"
#include "core/text/folded_search.h"

namespace quendral {
namespace {

std::string plain_text(const StyledLine& line) {
  std::string text;
  for (const StyledSegment& piece : line) text += piece.text;
  return text;
}

}  // namespace

void draw_viewer(term::Buffer& buffer, term::Rect area, const Theme& theme, Viewer& viewer) {
  const ViewBands bands = draw_view_frame(buffer, area, theme, viewer_title(viewer), viewer.keys_hint);
  const term::Rect text_area = bands.text;
  viewer.rows = std::max<std::size_t>(text_area.height, 1);

  const TextStyles styles(theme);
  const std::size_t count = viewer_line_count(viewer).first;
  // In a frame narrower than the line numbers, they are cut at its edge
  // and no text is shown.
  const std::size_t gutter =
      viewer.line_numbers ? std::min<std::size_t>(viewer_gutter_width(count), text_area.width) : 0;
  const std::size_t text_width = text_area.width - gutter;
  viewer.wrap_width = std::max<std::size_t>(text_width, 1);
  term::Style number_style = styles.panel;
  if (auto fg = parse_hex_color(theme.hidden.fg)) number_style.fg = fg;
  const std::string needle = lower_case_by_character(viewer.search_text);

  // The view of the file's end shows its lines plain and without numbers
  // until the loader has counted them.
  std::vector<StyledLine> lines;
  if (viewer.tail) {
    for (std::string& text : decoded_tail_lines(viewer, kScreenLineBytes)) lines.push_back({{std::nullopt, std::move(text)}});
  } else {
    lines = styled_lines(viewer, viewer.top, viewer.rows);
  }
  std::uint16_t y = text_area.y;
  for (std::size_t i = 0; i < lines.size() && y < text_area.bottom(); ++i) {
    const std::size_t number = viewer.top + i;
    const auto hits = needle.empty() ? std::vector<std::pair<std::size_t, std::size_t>>{}
                                     : folded_matches(plain_text(lines[i]), needle);
    const std::vector<TextCell> cells = text_cells(lines[i], styles, hits);
    const term::Style gutter_style = viewer.matched == number && !viewer.tail ? styles.marked : number_style;
    auto draw_gutter = [&](bool first_row) {
      if (gutter == 0) return;  // no numbers, or no room for them
      std::string text(gutter, ' ');
      if (first_row && !viewer.tail) {
        const std::string digits = std::to_string(number + 1);
        text = std::string(gutter - 1 - std::min(digits.size(), gutter - 1), ' ') + digits + " ";
      }
      buffer.set_stringn(text_area.x, y, text, gutter, gutter_style);
    };
    const auto text_x = static_cast<std::uint16_t>(text_area.x + gutter);
    if (!viewer.wrap) {
      draw_gutter(true);
      draw_cells(buffer, text_x, y, cells, viewer.column, text_width);
      ++y;
      continue;
    }
    // Wrapped: rows of cells that fit the width, at least one cell a row;
    // the top line from the row the view was scrolled to.
    const std::vector<std::size_t> starts = wrapped_row_starts(cells, viewer.wrap_width);
    std::size_t r = i == 0 && !viewer.tail ? std::min(viewer_top_row(viewer), starts.size() - 1) : 0;
    for (; r < starts.size() && y < text_area.bottom(); ++r) {
      const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : cells.size();
      const std::vector<TextCell> row(cells.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                                      cells.begin() + static_cast<std::ptrdiff_t>(end));
      draw_gutter(r == 0);
      draw_cells(buffer, text_x, y, row, 0, text_width);
      ++y;
    }
  }

  // Behind a text made from a file, the key that closes and the key to the
  // file itself stay whole when the keys need cutting.
  draw_view_footer(buffer, bands, theme, viewer_status_text(viewer), viewer.keys_hint, viewer.source_path ? 2 : 1);
}

}  // namespace quendral
