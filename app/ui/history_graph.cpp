#include "app/ui/history_graph.h"

#include <algorithm>
#include <array>

#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"

namespace quendral {

GraphRow next_graph_row(GraphLanes& lanes, const GraphCommit& commit) {
  const size_t n = lanes.size();
  std::vector<bool> occupied(n);
  for (size_t i = 0; i < n; ++i) occupied[i] = lanes[i].has_value();

  // The commit's lane: the first that waits for it, else the first free one,
  // else a new one at the end.
  size_t lane = n;
  for (size_t i = 0; i < n && lane == n; ++i)
    if (lanes[i] && *lanes[i] == commit.id) lane = i;
  for (size_t i = 0; i < n && lane == n; ++i)
    if (!lanes[i]) lane = i;
  if (lane == n) lanes.emplace_back();

  GraphRow row;
  row.id = commit.id.substr(0, 12);
  row.lane = static_cast<uint16_t>(lane);
  row.refs = commit.refs;
  row.side = commit.side;

  std::vector<uint16_t> passing;
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i]) continue;
    if (*lanes[i] == commit.id) {
      row.incoming.emplace_back(static_cast<uint16_t>(i), row.lane);
      lanes[i].reset();
    } else {
      row.incoming.emplace_back(static_cast<uint16_t>(i), static_cast<uint16_t>(i));
      passing.push_back(static_cast<uint16_t>(i));
    }
  }

  for (size_t k = 0; k < commit.parents.size(); ++k) {
    const std::string& parent = commit.parents[k];
    auto waiting = std::find_if(lanes.begin(), lanes.end(), [&](const auto& l) { return l && *l == parent; });
    size_t target;
    if (k == 0) {
      // The first parent always goes straight down; should another lane
      // already wait for it, the two meet again at the parent's row.
      target = lane;
    } else if (waiting != lanes.end()) {
      target = static_cast<size_t>(waiting - lanes.begin());
    } else {
      // A lane freed by this very row is not reused, so that a line that
      // ends here and one that starts here never share a column.
      target = lanes.size();
      for (size_t i = 0; i < lanes.size(); ++i)
        if (!lanes[i] && (i >= n || !occupied[i])) {
          target = i;
          break;
        }
      if (target == lanes.size()) lanes.emplace_back();
    }
    lanes[target] = parent;
    row.outgoing.emplace_back(row.lane, static_cast<uint16_t>(target));
  }
  for (uint16_t i : passing) row.outgoing.emplace_back(i, i);

  while (!lanes.empty() && !lanes.back()) lanes.pop_back();
  return row;
}

size_t graph_row_width(const GraphRow& row) {
  size_t widest = row.lane;
  for (const auto* pairs : {&row.incoming, &row.outgoing})
    for (const auto& [from, to] : *pairs) widest = std::max<size_t>({widest, from, to});
  return widest + 1;
}

void HistoryGraphCache::register_history(std::string path, std::shared_ptr<const GraphCommits> commits) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(graphs_.begin(), graphs_.end(), [&](const auto& g) { return g.path == path; });
  if (found != graphs_.end()) {
    bool same = found->commits == commits ||
                (found->commits && commits && *found->commits == *commits);
    if (same) return;
    graphs_.erase(found);
  }
  if (graphs_.size() >= kMaxPlaces) graphs_.erase(graphs_.begin());
  graphs_.push_back(HistoryGraph{std::move(path), {}, {}, std::move(commits)});
}

std::optional<FrameGraphRows> HistoryGraphCache::rows_for_frame(std::string_view path, size_t first_shown,
                                                                size_t list_rows) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(graphs_.begin(), graphs_.end(), [&](const auto& g) { return g.path == path; });
  if (found == graphs_.end()) return std::nullopt;
  HistoryGraph& graph = *found;
  const size_t count = graph.commits ? graph.commits->size() : 0;
  const size_t end = first_shown >= count || list_rows >= count - first_shown ? count : first_shown + list_rows;
  while (graph.rows.size() < end) graph.rows.push_back(next_graph_row(graph.lanes, (*graph.commits)[graph.rows.size()]));

  FrameGraphRows out;
  const size_t from = first_shown == 0 ? 0 : first_shown - 1;
  if (from < end) out.rows.assign(graph.rows.begin() + static_cast<std::ptrdiff_t>(from),
                                  graph.rows.begin() + static_cast<std::ptrdiff_t>(end));
  for (const auto& row : out.rows) out.lanes_needed = std::max(out.lanes_needed, graph_row_width(row));
  return out;
}

size_t HistoryGraphCache::computed_rows(std::string_view path) const {
  std::lock_guard lock(mutex_);
  for (const auto& g : graphs_)
    if (g.path == path) return g.rows.size();
  return 0;
}

size_t HistoryGraphCache::places() const {
  std::lock_guard lock(mutex_);
  return graphs_.size();
}

HistoryGraphCache& history_graph_cache() {
  static HistoryGraphCache cache;
  return cache;
}

uint16_t shown_graph_lanes(size_t lanes_needed, size_t name_width) {
  size_t most = std::max<size_t>(1, name_width / 6);
  return static_cast<uint16_t>(std::min({lanes_needed, most, size_t{0xffff}}));
}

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

std::vector<std::string_view> graph_row_glyphs(const GraphRow& row, uint16_t lanes) {
  const size_t cells_count = size_t{lanes} * 2;
  std::vector<uint8_t> cells(cells_count, 0);
  auto join = [&](size_t x, size_t y) {
    size_t lo = std::min(x, y), hi = std::max(x, y);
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
  if (row.side == UpstreamSide::Ahead)
    put(glyphs.ahead + " ", room, theme.git_added);
  else if (row.side == UpstreamSide::Behind)
    put(glyphs.behind + " ", room, theme.git_modified);

  if (!row.refs.empty()) {
    std::string text = "(";
    for (size_t i = 0; i < row.refs.size(); ++i) {
      if (i > 0) text += ", ";
      text += row.refs[i];
    }
    text += ") ";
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
