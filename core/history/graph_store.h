#pragma once
// The commit graph beside a history list, as data: one lane per open line
// of descent, each row the lane of its commit's dot and the lines that come
// in from the row above and go on to the row below. Rows are laid out
// lazily, each once, only as far down the list as a panel has shown, and
// kept for the 8 most recently listed histories, so that listing the same
// history again keeps them. How rows are drawn is the panels' business.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::history {

using SharedCommits = std::shared_ptr<const std::vector<vcs::CommitRow>>;

// (from, to) lane numbers of a line between two rows.
using LanePair = std::pair<std::uint16_t, std::uint16_t>;

struct GraphRow {
  std::string id;                  // the first 12 characters of the commit id
  std::vector<LanePair> incoming;  // from lane `from` of the row above into lane `to` here
  std::vector<LanePair> outgoing;  // from lane `from` here to lane `to` of the row below
  std::vector<std::string> refs;
  std::uint16_t lane = 0;  // the lane of the commit's dot
  vcs::CommitSide side = vcs::CommitSide::Neither;
  bool operator==(const GraphRow&) const = default;
};

// The open lanes below the last laid-out row: lane i waits for the commit
// whose id it holds; an empty lane is free.
using GraphLanes = std::vector<std::optional<std::string>>;

// The row of `commit`, the next commit of the list, and the lanes below it.
GraphRow next_graph_row(GraphLanes& lanes, const vcs::CommitRow& commit);

// The lane columns one row needs: one more than the largest lane it uses.
std::size_t graph_row_width(const GraphRow& row);

// The graph of one listed history.
struct HistoryGraphState {
  std::filesystem::path path;  // the listed history path, as given
  GraphLanes lanes;
  std::vector<GraphRow> rows;  // row k for commit k
  SharedCommits commits;
};

// The rows a frame may need, copied out of the store.
struct FrameGraphRows {
  std::vector<GraphRow> rows;
  std::size_t lanes_needed = 0;  // the largest graph_row_width among the rows
};

class HistoryGraphStore {
 public:
  static constexpr std::size_t kMaxPlaces = 8;

  // For each listing of a history: keeps the history's graph when its list
  // is the same, else starts it afresh (dropping the oldest when full).
  void remember(const std::filesystem::path& path, SharedCommits commits);

  // For a panel showing the history at `path` from list row `first_shown`
  // with `list_rows` rows (the listing's entry 0 is "..", entry i commit
  // i - 1): lays out the rows still missing down to the last shown one and
  // copies those the visible entries can need. None when the history has no
  // graph here.
  std::optional<FrameGraphRows> rows_for_frame(const std::filesystem::path& path, std::size_t first_shown,
                                               std::size_t list_rows);

  // How many rows of the history's graph are laid out (0 when none is kept).
  std::size_t computed_rows(const std::filesystem::path& path) const;
  std::size_t places() const;

 private:
  mutable std::mutex mutex_;
  std::vector<HistoryGraphState> graphs_;  // oldest first
};

// The store shared by the history listings and the panels.
HistoryGraphStore& history_graph_store();

// Records a freshly listed history in the shared store.
void remember_history_graph(const std::filesystem::path& path, SharedCommits commits);

}  // namespace quendral::history
