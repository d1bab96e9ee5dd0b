#pragma once
// The commit graph at the left of each commit row of a history listing: one
// column pair per open line of descent ("lane"), a dot for the commit, lines
// for the lanes that pass by, and bends where lanes start and meet.
//
// The rows themselves, laid out lazily and kept for the last 8 listed
// histories, come from the graph store of core/history.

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
#include "core/history/graph_store.h"

namespace quendral {

// The rows are laid out by the history's graph store (core/history).
using history::FrameGraphRows;
using history::GraphRow;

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
