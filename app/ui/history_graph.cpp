/*
 * Turns a laid-out commit row into coloured spans for a name cell. graph_row_glyphs first collects
 * the directions in which lines leave a cell, then picks the box-drawing character for that set.
 * graph_row_prefix colours those cells and adds the upstream marker and the refs, counting down
 * the columns left, and graph_name_cell gives the name what remains. shown_graph_lanes and
 * graph_row_for_entry provide the lane count and the row to pass in.
 */
#include "app/ui/history_graph.h"

#include <algorithm>
#include <array>

#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"

namespace quendral {

// A lane takes two columns, so 40 columns allow 40 / 6 = 6 lanes, which take 12. The 0xffff bound
// keeps the cast from dropping bits.
uint16_t shown_graph_lanes(size_t lanes_needed, size_t name_width) {
  size_t most = std::max<size_t>(1, name_width / 6);
  return static_cast<uint16_t>(std::min({lanes_needed, most, size_t{0xffff}}));
}

// The result points into `rows`, so it holds only while that vector is unchanged. Trailing slashes
// go first: "/a/b/" is looked up as "b".
const GraphRow* graph_row_for_entry(const std::vector<GraphRow>& rows, std::string_view entry_path) {
  while (entry_path.size() > 1 && entry_path.back() == '/') entry_path.remove_suffix(1);
  size_t slash = entry_path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? entry_path : entry_path.substr(slash + 1);
  if (name.empty() || name == "..") return nullptr;
  for (const auto& row : rows)
    if (row.id == name) return &row;
  return nullptr;
}

namespace {

enum : uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

std::string_view glyph_of(uint8_t dirs) {
  const bool up = dirs & kUp, down = dirs & kDown, left = dirs & kLeft, right = dirs & kRight;
  if (!up && !down) return (left || right) ? "─" : " ";
  if (up && down) return left && right ? "┼" : left ? "┤" : right ? "├" : "│";
  if (up) return left && right ? "┴" : left ? "╯" : right ? "╰" : "╵";
  return left && right ? "┬" : left ? "╮" : right ? "╭" : "╷";
}

// The style of one lane's lines: the role's foreground and bold over the
// row's background.
term::Style lane_style(const Style& role, const term::Style& row_style) {
  term::Style style = row_style;
  if (auto fg = parse_hex_color(role.fg)) style.fg = fg;
  // Bold is cleared as well as set, so that a bold row style does not carry over to a lane whose
  // role is not bold.
  if (role.bold)
    style.with(term::Modifier::Bold);
  else
    style.without(term::Modifier::Bold);
  return style;
}

const Style& lane_role(const Theme& theme, size_t lane) {
  const std::array<const Style*, 6> roles = {&theme.git_branch,    &theme.git_added,     &theme.git_modified,
                                             &theme.git_renamed,   &theme.git_untracked, &theme.symlink};
  return *roles[lane % roles.size()];
}

}  // namespace

// Lane n stands in cell 2n, and cell 2n + 1 is the gap after it. With 2 lanes, a commit in lane 0
// and outgoing (0, 0) and (0, 1), cell 0 gets the dot, cell 1 left and right, cell 2 down and
// left: "●─╮ ".
std::vector<std::string_view> graph_row_glyphs(const GraphRow& row, uint16_t lanes) {
  const size_t cells_count = size_t{lanes} * 2;
  std::vector<uint8_t> cells(cells_count, 0);
  auto join = [&](size_t x, size_t y) {
    size_t lo = std::min(x, y), hi = std::max(x, y);
    // A run that reaches past the shown lanes is drawn up to the edge; one that starts beyond it
    // is left out.
    if (lo >= cells_count) return;
    if (lo < hi) cells[lo] |= kRight;
    for (size_t e = lo + 1; e <= hi && e < cells_count; ++e) {
      cells[e] |= kLeft;
      if (e < hi) cells[e] |= kRight;
    }
  };
  for (const auto& [a, b] : row.incoming) {
    if (size_t{a} * 2 < cells_count) cells[size_t{a} * 2] |= kUp;
    join(size_t{a} * 2, size_t{b} * 2);
  }
  for (const auto& [a, b] : row.outgoing) {
    if (size_t{b} * 2 < cells_count) cells[size_t{b} * 2] |= kDown;
    join(size_t{a} * 2, size_t{b} * 2);
  }
  std::vector<std::string_view> glyphs(cells_count);
  for (size_t i = 0; i < cells_count; ++i) glyphs[i] = i == size_t{row.lane} * 2 ? "●" : glyph_of(cells[i]);
  return glyphs;
}

GraphPrefix graph_row_prefix(const GraphRow& row, uint16_t lanes, size_t name_width, bool cursor_row,
                             const term::Style& row_style, const Theme& theme, const Glyphs& glyphs) {
  GraphPrefix out;
  auto style_for = [&](const Style& role) { return cursor_row ? row_style : lane_style(role, row_style); };

  std::vector<std::string_view> cells = graph_row_glyphs(row, lanes);
  // One lane makes 2 cells even where the name part has 1 column; the cut keeps the subtraction
  // for `room` from wrapping.
  if (cells.size() > name_width) cells.resize(name_width);
  for (size_t i = 0; i < cells.size(); ++i)
    out.spans.push_back(term::Span{std::string(cells[i]), style_for(lane_role(theme, i / 2))});
  size_t room = name_width - cells.size();

  // The marker and the refs are each cut to what is left; one with no room is left
  // out rather than shown as a lone "…" past the cell's end.
  auto put = [&](std::string text, size_t most, const Style& role) {
    size_t width = std::min(most, text_width(text));
    if (width == 0) return;
    out.spans.push_back(term::Span{pad_or_cut_to_width(text, width), style_for(role)});
    room -= width;
  };
  if (row.side == vcs::CommitSide::Ahead)
    put(glyphs.ahead + " ", room, theme.git_added);
  else if (row.side == vcs::CommitSide::Behind)
    put(glyphs.behind + " ", room, theme.git_modified);

  if (!row.refs.empty()) {
    std::string text = "(";
    for (size_t i = 0; i < row.refs.size(); ++i) {
      if (i > 0) text += ", ";
      text += row.refs[i];
    }
    text += ") ";
    // With 28 columns left the refs get at most 14, so the name keeps at least as many. With 1
    // left they get none.
    put(std::move(text), room / 2, theme.git_branch);
  }
  out.name_room = room;
  return out;
}

std::vector<term::Span> graph_name_cell(const GraphRow& row, uint16_t lanes, size_t name_width,
                                        bool cursor_row, const term::Style& row_style, const Theme& theme,
                                        const Glyphs& glyphs, std::string_view name) {
  GraphPrefix prefix = graph_row_prefix(row, lanes, name_width, cursor_row, row_style, theme, glyphs);
  if (prefix.name_room > 0)
    prefix.spans.push_back(term::Span{pad_or_cut_to_width(name, prefix.name_room), row_style});
  return std::move(prefix.spans);
}

}  // namespace quendral
