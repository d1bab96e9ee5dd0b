#pragma once
// The commit graph at the left of each commit row of a history listing: one
// column pair per open line of descent ("lane"), a dot for the commit, lines
// for the lanes that pass by, and bends where lanes start and meet.
//
// The rows are computed lazily, one per commit and each exactly once, only as
// far down the list as a panel has shown, and kept in a process-wide cache of
// the last 8 listed history places.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/term/style.h"
#include "app/term/text.h"
#include "core/config/glyphs.h"
#include "core/config/theme.h"

namespace quendral {

// Where a commit stands against the upstream branch.
enum class UpstreamSide : uint8_t {
  Ahead = 0,   // only in the local branch
  Behind = 1,  // only in the upstream
  None = 2,    // no marker
};

// What the graph reads of one commit of the listed history.
struct GraphCommit {
  std::string id;
  std::vector<std::string> parents;  // first parent first
  std::vector<std::string> refs;     // branches and tags pointing at it
  UpstreamSide side = UpstreamSide::None;

  bool operator==(const GraphCommit&) const = default;
};
using GraphCommits = std::vector<GraphCommit>;

// (from, to) lane numbers of a line between two rows.
using LanePair = std::pair<uint16_t, uint16_t>;

struct GraphRow {
  std::string id;                  // the first 12 bytes of the commit id
  std::vector<LanePair> incoming;  // from lane `from` of the row above into lane `to` here
  std::vector<LanePair> outgoing;  // from lane `from` here to lane `to` of the row below
  std::vector<std::string> refs;
  uint16_t lane = 0;               // the lane of the commit's dot
  UpstreamSide side = UpstreamSide::None;

  bool operator==(const GraphRow&) const = default;
};

// The open lanes below the last computed row: lane i waits for the commit
// whose id it holds; an empty lane is free.
using GraphLanes = std::vector<std::optional<std::string>>;

// The row of `commit`, the next commit of the list, and the lanes below it.
GraphRow next_graph_row(GraphLanes& lanes, const GraphCommit& commit);

// The lanes one row needs: one more than the largest lane number it uses.
size_t graph_row_width(const GraphRow& row);

// The graph state of one listed history place.
struct HistoryGraph {
  std::string path;  // the history place's folder path, as the panel shows it
  GraphLanes lanes;
  std::vector<GraphRow> rows;  // row k for commit k
  std::shared_ptr<const GraphCommits> commits;
};

// The graph rows a frame may need, copied out of the cache.
struct FrameGraphRows {
  std::vector<GraphRow> rows;
  size_t lanes_needed = 0;  // the largest graph_row_width among the rows
};

class HistoryGraphCache {
 public:
  static constexpr size_t kMaxPlaces = 8;

  // Called by the history lister for each listing of a history place: keeps
  // the place's graph when the commit list is the same, else starts it
  // afresh (dropping the oldest place when the cache is full).
  void register_history(std::string path, std::shared_ptr<const GraphCommits> commits);

  // For a panel showing the history at `path` from list row `first_shown`
  // with `list_rows` rows (the listing's entry 0 is the parent entry, entry i
  // commit i - 1): computes the rows still missing down to the last shown one
  // and copies the rows the visible entries can need. None when the place has
  // no graph.
  std::optional<FrameGraphRows> rows_for_frame(std::string_view path, size_t first_shown, size_t list_rows);

  // How many rows of the place's graph are computed (0 when none is kept).
  size_t computed_rows(std::string_view path) const;
  size_t places() const;

 private:
  mutable std::mutex mutex_;
  std::vector<HistoryGraph> graphs_;  // oldest first
};

// The cache shared by the history lister and the panels.
HistoryGraphCache& history_graph_cache();

// The lanes shown for a name part `name_width` columns wide: at most
// name_width / 6 (and at least 1), so the graph takes no more than a third.
uint16_t shown_graph_lanes(size_t lanes_needed, size_t name_width);

// The row of the entry whose path ends in the row's id; none for the parent
// entry and for commits beyond the copied rows.
const GraphRow* graph_row_for_entry(const std::vector<GraphRow>& rows, std::string_view entry_path);

// The 2 × `lanes` characters of a row's graph ("●", "│", "╮", "╯", …).
std::vector<std::string_view> graph_row_glyphs(const GraphRow& row, uint16_t lanes);

// What the name cell of a commit entry shows before the name.
struct GraphPrefix {
  std::vector<term::Span> spans;  // the graph, the upstream marker and the refs
  size_t name_room = 0;           // the columns left for the name
};

// The graph, upstream marker and refs of a row in a name part `name_width`
// columns wide, coloured by lane from the theme (on the cursor row all in
// `row_style`).
GraphPrefix graph_row_prefix(const GraphRow& row, uint16_t lanes, size_t name_width, bool cursor_row,
                             const term::Style& row_style, const Theme& theme, const Glyphs& glyphs);

// The whole name cell: the prefix, then the name padded or cut to the room
// left, in `row_style`.
std::vector<term::Span> graph_name_cell(const GraphRow& row, uint16_t lanes, size_t name_width,
                                        bool cursor_row, const term::Style& row_style, const Theme& theme,
                                        const Glyphs& glyphs, std::string_view name);

}  // namespace quendral
