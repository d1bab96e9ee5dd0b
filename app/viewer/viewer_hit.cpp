#include "app/viewer/viewer_hit.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/text_cells.h"
#include "app/viewer/viewer.h"
#include "app/viewer/viewer_wrap.h"
#include "core/config/theme.h"
#include "core/text/folded_search.h"

namespace quendral {
namespace {

// Before the first drawing the text is taken to be as wide as a terminal
// of 80 columns leaves it.
constexpr std::size_t kWidthBeforeDrawing = 72;

struct HitCells {
  std::vector<TextCell> cells;
  std::size_t first = 0;  // the hit's first cell
  std::size_t column = 0;  // the columns before it
  std::size_t width = 0;   // the columns it takes
};

// The cells of line `line` and where its first match stands among them.
std::optional<HitCells> hit_cells(const Viewer& viewer, std::size_t line) {
  std::vector<std::string> text = decoded_lines_range(viewer, line, line + 1, kScreenLineBytes);
  if (text.empty()) return std::nullopt;
  const auto matches = folded_matches(text.front(), lower_case_by_character(viewer.search_text));
  if (matches.empty()) return std::nullopt;
  // Only the widths of the cells count here, not their colours.
  static const Theme theme;
  static const TextStyles styles(theme);
  HitCells hit;
  hit.cells = text_cells(StyledLine{{std::nullopt, std::move(text.front())}}, styles, {});
  const auto [begin, end] = matches.front();
  std::size_t i = 0;
  for (; i < hit.cells.size() && hit.cells[i].byte < begin; ++i) hit.column += hit.cells[i].width;
  hit.first = i;
  for (; i < hit.cells.size() && hit.cells[i].byte < end; ++i) hit.width += hit.cells[i].width;
  return hit;
}

}  // namespace

void show_viewer_hit(Viewer& viewer, std::size_t line) {
  const std::size_t above = viewer.rows / 3;
  viewer.top = line > above ? line - above : 0;
  viewer.top_row = 0;
  const std::optional<HitCells> hit = hit_cells(viewer, line);
  if (!hit) return;
  if (viewer.wrap) {
    if (viewer.wrap_width == 0) return;
    const std::vector<std::size_t> starts = wrapped_row_starts(hit->cells, viewer.wrap_width);
    const auto row = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), hit->first) - starts.begin()) - 1;
    viewer.top = line;
    viewer.top_row = row;
    viewer.top_row_line = line;
    scroll_wrapped(viewer, -static_cast<std::ptrdiff_t>(above));
    return;
  }
  const std::size_t width = viewer.wrap_width == 0 ? kWidthBeforeDrawing : viewer.wrap_width;
  const bool shown = hit->column >= viewer.column && hit->column + std::min(hit->width, width) <= viewer.column + width;
  if (!shown) viewer.column = hit->column > width / 3 ? hit->column - width / 3 : 0;
}

}  // namespace quendral
