/*
 * Lays out a commit graph row by row and keeps the rows of several histories behind one mutex.
 * next_graph_row reads the lanes left open by the row above, places the commit and leaves the
 * lanes for the row below, so rows can only be computed in list order from the first.
 * HistoryGraphStore keeps lanes, rows and commit list together for each path: remember starts or
 * keeps a graph, rows_for_frame extends it on demand and returns copies. A path has to be
 * remembered before rows_for_frame finds anything for it.
 */
#include "core/history/graph_store.h"

#include <algorithm>

#include "core/vcs/same_path.h"

namespace quendral::history {
namespace fs = std::filesystem;

// A merge M with parents P and Q on empty lanes takes new lane 0, then puts P into lane 0 and Q
// into lane 1: outgoing (0,0) and (0,1). If P and Q both have the parent R, the lanes become [R,
// R], and R's row gets incoming (0,0) and (1,0), which joins the lines.
GraphRow next_graph_row(GraphLanes& lanes, const vcs::CommitRow& commit) {
  const std::size_t n = lanes.size();
  // Taken before any lane changes, so that the search for a parent's lane can tell one that was
  // free above this row from one this row frees.
  std::vector<bool> occupied(n);
  for (std::size_t i = 0; i < n; ++i) occupied[i] = lanes[i].has_value();

  // The commit's lane: the first that waits for it, else the first free one,
  // else a new one at the end.
  std::size_t lane = n;
  for (std::size_t i = 0; i < n && lane == n; ++i)
    if (lanes[i] && *lanes[i] == commit.id) lane = i;
  for (std::size_t i = 0; i < n && lane == n; ++i)
    if (!lanes[i]) lane = i;
  if (lane == n) lanes.emplace_back();

  GraphRow row;
  row.id = commit.id.substr(0, 12);
  row.lane = static_cast<std::uint16_t>(lane);
  row.refs = commit.refs;
  row.side = commit.side;

  std::vector<std::uint16_t> passing;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i]) continue;
    if (*lanes[i] == commit.id) {
      row.incoming.emplace_back(static_cast<std::uint16_t>(i), row.lane);
      lanes[i].reset();
    } else {
      row.incoming.emplace_back(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i));
      passing.push_back(static_cast<std::uint16_t>(i));
    }
  }

  for (std::size_t k = 0; k < commit.parents.size(); ++k) {
    const std::string& parent = commit.parents[k];
    auto waiting = std::find_if(lanes.begin(), lanes.end(), [&](const auto& l) { return l && *l == parent; });
    std::size_t target;
    if (k == 0) {
      // The first parent always goes straight down; should another lane
      // already wait for it, the two meet again at the parent's row.
      target = lane;
    } else if (waiting != lanes.end()) {
      target = static_cast<std::size_t>(waiting - lanes.begin());
    } else {
      // A lane freed by this very row is not reused, so that a line that
      // ends here and one that starts here never share a column.
      target = lanes.size();
      for (std::size_t i = 0; i < lanes.size(); ++i)
        if (!lanes[i] && (i >= n || !occupied[i])) {
          target = i;
          break;
        }
      if (target == lanes.size()) lanes.emplace_back();
    }
    // The target is the commit's own lane, one already waiting for this parent, or a free one, so
    // a passing line is never overwritten.
    lanes[target] = parent;
    row.outgoing.emplace_back(row.lane, static_cast<std::uint16_t>(target));
  }
  for (std::uint16_t i : passing) row.outgoing.emplace_back(i, i);

  while (!lanes.empty() && !lanes.back()) lanes.pop_back();
  return row;
}

// Lanes count from 0: a lone dot in lane 0 needs 1 column, a line (0,2) needs 3.
std::size_t graph_row_width(const GraphRow& row) {
  std::size_t widest = row.lane;
  for (const auto* pairs : {&row.incoming, &row.outgoing})
    for (const auto& [from, to] : *pairs) widest = std::max<std::size_t>({widest, from, to});
  return widest + 1;
}

void HistoryGraphStore::remember(const fs::path& path, SharedCommits commits) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(graphs_.begin(), graphs_.end(),
                            [&](const HistoryGraphState& g) { return vcs::same_path(g.path, path); });
  if (found != graphs_.end()) {
    // The same list, or one equal to it, keeps the rows laid out so far.
    const bool same = found->commits == commits || (found->commits && commits && *found->commits == *commits);
    if (same) return;
    // Each row depends on those above it, so a changed list discards the whole graph.
    graphs_.erase(found);
  }
  if (graphs_.size() >= kMaxPlaces) graphs_.erase(graphs_.begin());
  graphs_.push_back(HistoryGraphState{path, {}, {}, std::move(commits)});
}

std::optional<FrameGraphRows> HistoryGraphStore::rows_for_frame(const fs::path& path, std::size_t first_shown,
                                                                std::size_t list_rows) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(graphs_.begin(), graphs_.end(),
                            [&](const HistoryGraphState& g) { return vcs::same_path(g.path, path); });
  if (found == graphs_.end()) return std::nullopt;
  HistoryGraphState& graph = *found;
  const std::size_t count = graph.commits ? graph.commits->size() : 0;
  // Comparing with the remainder avoids an overflowing sum. With 100 commits, first_shown 10 and
  // list_rows 20, end is 30: rows 0 to 29 get laid out, rows 9 to 29 copied.
  const std::size_t end =
      first_shown >= count || list_rows >= count - first_shown ? count : first_shown + list_rows;
  while (graph.rows.size() < end) graph.rows.push_back(next_graph_row(graph.lanes, (*graph.commits)[graph.rows.size()]));

  FrameGraphRows out;
  // Past the end of the list, from can reach end; the result is then empty and lanes_needed stays
  // 0.
  const std::size_t from = first_shown == 0 ? 0 : first_shown - 1;
  if (from < end)
    out.rows.assign(graph.rows.begin() + static_cast<std::ptrdiff_t>(from),
                    graph.rows.begin() + static_cast<std::ptrdiff_t>(end));
  for (const GraphRow& row : out.rows) out.lanes_needed = std::max(out.lanes_needed, graph_row_width(row));
  return out;
}

std::size_t HistoryGraphStore::computed_rows(const fs::path& path) const {
  std::lock_guard lock(mutex_);
  for (const HistoryGraphState& g : graphs_)
    if (vcs::same_path(g.path, path)) return g.rows.size();
  return 0;
}

std::size_t HistoryGraphStore::places() const {
  std::lock_guard lock(mutex_);
  return graphs_.size();
}

HistoryGraphStore& history_graph_store() {
  static HistoryGraphStore store;
  return store;
}

void remember_history_graph(const fs::path& path, SharedCommits commits) {
  history_graph_store().remember(path, std::move(commits));
}

}  // namespace quendral::history
