/*
 * Checks how a commit list, newest first, becomes the lane graph drawn beside the names of a
 * history listing. next_graph_row takes one commit and the lanes left by the row above, returns
 * that row's lane links and updates the lanes for the next, so commits have to be fed in list
 * order. The tests follow those rows into glyphs, into a per-place store that extends them as far
 * as a frame asks, and into the styled name cell, where graph, marker, refs and name share a fixed
 * width.
 */
#include "app/ui/history_graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/text_fit.h"

namespace quendral {
namespace {

using history::GraphLanes;
using history::LanePair;
using history::next_graph_row;
using history::graph_row_width;
using GraphCommits = std::vector<vcs::CommitRow>;

vcs::CommitRow commit(std::string id, std::vector<std::string> parents, std::vector<std::string> refs = {},
                      vcs::CommitSide side = vcs::CommitSide::Neither) {
  vcs::CommitRow row;
  row.id = std::move(id);
  row.parents = std::move(parents);
  row.refs = std::move(refs);
  row.side = side;
  return row;
}

// Carries one set of lanes through the whole list, since a row's shape depends on which parents
// the earlier commits are still waiting for. Starting with empty lanes means the first commit
// opens lane 0.
std::vector<GraphRow> rows_of(const GraphCommits& commits) {
  GraphLanes lanes;
  std::vector<GraphRow> rows;
  for (const auto& c : commits) rows.push_back(next_graph_row(lanes, c));
  return rows;
}

// The second argument is the number of lanes to draw, not the number the row uses. Each drawn lane
// gives two columns, so two lanes make a four-column string even where the row has only one commit
// dot.
std::string glyphs(const GraphRow& row, uint16_t lanes) {
  std::string out;
  for (auto g : graph_row_glyphs(row, lanes)) out += g;
  return out;
}

// Each history is listed newest first, as the lister hands it over; the
// pictures are the graph columns of each row with the given lanes shown.
TEST(HistoryGraph, DrawsLanesOfTypicalHistories) {
  // In the last case two lanes exist but one is drawn: the merge keeps its dot and the start of
  // its link, while commit b, which sits in lane 1, leaves a blank row.
  struct Case {
    const char* name;
    GraphCommits commits;
    uint16_t lanes;
    std::vector<std::string> want;
  } cases[] = {
      {"linear history keeps one lane",
       {commit("c3", {"c2"}), commit("c2", {"c1"}), commit("c1", {})},
       1,
       {"● ", "● ", "● "}},
      {"merge opens a lane for its second parent",
       {commit("m", {"a", "b"}), commit("a", {"r"}), commit("b", {"r"}), commit("r", {})},
       2,
       {"●─╮ ", "● │ ", "│ ● ", "●─╯ "}},
      {"two branch heads with one parent join at it",
       {commit("A", {"P"}), commit("B", {"P"}), commit("P", {})},
       2,
       {"●   ", "│ ● ", "●─╯ "}},
      {"a lane freed by a merge row is not reused by its second parent",
       {commit("x", {"c"}), commit("y", {"c"}), commit("c", {"p1", "p2"}), commit("p1", {}), commit("p2", {})},
       3,
       {"●     ", "│ ●   ", "●─┴─╮ ", "●   │ ", "    ● "}},
      {"lanes beyond the shown ones are cut at the right",
       {commit("m", {"a", "b"}), commit("a", {}), commit("b", {})},
       1,
       {"●─", "● ", "  "}},
  };
  for (const auto& c : cases) {
    std::vector<GraphRow> rows = rows_of(c.commits);
    ASSERT_EQ(rows.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(glyphs(rows[i], c.lanes), c.want[i]) << c.name << ", row " << i;
  }
}

TEST(HistoryGraph, RowRecordsLanesAndCommitFacts) {
  GraphCommits commits = {
      commit("0123456789abcdef", {"p1", "p2"}, {"main", "v1"}, vcs::CommitSide::Ahead),
  };
  GraphLanes lanes;
  GraphRow row = next_graph_row(lanes, commits[0]);
  // The row keeps only the first 12 characters of the id, while the lanes hold parent ids to be
  // matched against later commits.
  EXPECT_EQ(row.id, "0123456789ab");
  EXPECT_EQ(row.lane, 0);
  EXPECT_TRUE(row.incoming.empty());
  // Pairs read from lane to lane. The first parent continues in the commit's own lane 0 and the
  // second opens lane 1, which also makes the row two lanes wide.
  EXPECT_EQ(row.outgoing, (std::vector<LanePair>{{0, 0}, {0, 1}}));
  EXPECT_EQ(row.refs, (std::vector<std::string>{"main", "v1"}));
  EXPECT_EQ(row.side, vcs::CommitSide::Ahead);
  EXPECT_EQ(graph_row_width(row), 2u);
  EXPECT_EQ(lanes, (GraphLanes{"p1", "p2"}));

  // The first parent goes straight down even when another lane waits for it.
  GraphLanes waiting = {std::string("p"), std::string("c")};
  // Lane 0 already waits for p when c turns up in lane 1. c still passes p down its own lane, so p
  // now stands in both lanes, and they join only at p's own row. The commit's own link comes first
  // in the list, the passing lane after it.
  GraphRow child = next_graph_row(waiting, commit("c", {"p"}));
  EXPECT_EQ(child.lane, 1);
  EXPECT_EQ(child.outgoing, (std::vector<LanePair>{{1, 1}, {0, 0}}));
  EXPECT_EQ(waiting, (GraphLanes{"p", "p"}));

  // With no links at all the width comes from the commit's lane alone: lane 3 needs lanes 0 to 3,
  // so four.
  GraphRow lone;
  lone.lane = 3;
  EXPECT_EQ(graph_row_width(lone), 4u);
}

// A lane costs two columns, so a third of the name part holds name_width / 6 lanes: 23 gives 3,
// which caps a need of 5. A graph that needs a lane gets at least one, even at width 5 or 0, and
// one that needs none gets none.
TEST(HistoryGraph, ShownLanesTakeAtMostAThirdOfTheNamePart) {
  struct Case {
    size_t needed, name_width;
    uint16_t want;
  } cases[] = {{5, 23, 3}, {2, 23, 2}, {3, 5, 1}, {0, 30, 0}, {1, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(shown_graph_lanes(c.needed, c.name_width), c.want) << c.needed << "/" << c.name_width;
}

// Builds a straight chain in which commit i has commit i + 1 as its parent and the last has none.
// Each call returns a new list, so two calls with the same arguments give equal contents behind
// different pointers.
std::shared_ptr<const GraphCommits> linear(size_t count, std::string prefix = "c") {
  auto commits = std::make_shared<GraphCommits>();
  for (size_t i = 0; i < count; ++i)
    commits->push_back(commit(prefix + std::to_string(i), i + 1 < count ? std::vector<std::string>{prefix + std::to_string(i + 1)}
                                                                        : std::vector<std::string>{}));
  return commits;
}

// The arguments after the place are the first listing entry and the number of entries. Entries 480
// to 500 need commits 479 to 500, which are 22 rows, and 501 rows must be computed because lanes
// can only be followed from the top.
TEST(HistoryGraphStore, ComputesRowsOnlyDownToTheLastShown) {
  history::HistoryGraphStore cache;
  EXPECT_FALSE(cache.rows_for_frame("/repo/.history", 0, 20));
  cache.remember("/repo/.history", linear(600));

  auto top = cache.rows_for_frame("/repo/.history", 0, 20);
  ASSERT_TRUE(top);
  EXPECT_EQ(cache.computed_rows("/repo/.history"), 20u);
  EXPECT_EQ(top->rows.size(), 20u);
  EXPECT_EQ(top->lanes_needed, 1u);

  // Entry i of the listing is commit i - 1, so the copy starts one row early.
  auto deep = cache.rows_for_frame("/repo/.history", 480, 21);
  ASSERT_TRUE(deep);
  EXPECT_EQ(cache.computed_rows("/repo/.history"), 501u);
  ASSERT_EQ(deep->rows.size(), 22u);
  EXPECT_EQ(deep->rows.front().id, "c479");
  EXPECT_EQ(deep->rows.back().id, "c500");

  // Going back up neither drops nor recomputes rows. Near the end the request is clipped to the
  // list: from entry 590 only commits 589 to 599 remain, which are 11 rows. Past the end the
  // result is still present but empty, unlike the result for an unknown place.
  cache.rows_for_frame("/repo/.history", 0, 20);
  EXPECT_EQ(cache.computed_rows("/repo/.history"), 501u);
  auto end = cache.rows_for_frame("/repo/.history", 590, 50);
  EXPECT_EQ(cache.computed_rows("/repo/.history"), 600u);
  EXPECT_EQ(end->rows.size(), 11u);
  auto beyond = cache.rows_for_frame("/repo/.history", 700, 10);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->rows.empty());
  EXPECT_EQ(beyond->lanes_needed, 0u);
}

// Lists are compared by their commits, not by pointer, so an equal list keeps the 10 rows already
// computed. When a ninth place arrives, the one remembered longest ago is dropped; /p0 goes
// although its rows were read just before, so reading does not renew a place.
TEST(HistoryGraphStore, KeepsEightPlacesAndRestartsChangedLists) {
  history::HistoryGraphStore cache;
  auto first = linear(30);
  cache.remember("/p0", first);
  cache.rows_for_frame("/p0", 0, 10);
  cache.remember("/p0", linear(30));  // the same commits: the rows stay
  EXPECT_EQ(cache.computed_rows("/p0"), 10u);
  cache.remember("/p0", linear(31));  // a new list starts afresh
  EXPECT_EQ(cache.computed_rows("/p0"), 0u);
  cache.rows_for_frame("/p0", 0, 10);

  for (int i = 1; i < 8; ++i) cache.remember("/p" + std::to_string(i), linear(5));
  EXPECT_EQ(cache.places(), 8u);
  EXPECT_TRUE(cache.rows_for_frame("/p0", 0, 1));
  cache.remember("/p8", linear(5));
  EXPECT_EQ(cache.places(), 8u);
  EXPECT_FALSE(cache.rows_for_frame("/p0", 0, 1));  // the oldest went
  EXPECT_TRUE(cache.rows_for_frame("/p1", 0, 1));
}

// The listing's path ends in the shortened id, so the first commit is found by its 12 characters
// rather than its full 16. The result points into the given rows and is valid only as long as they
// are; the parent entry and unknown ids give null.
TEST(HistoryGraph, EntryFindsItsRowByTheLastPathComponent) {
  std::vector<GraphRow> rows = rows_of({commit("aaaaaaaaaaaaffff", {}), commit("bbbb", {})});
  EXPECT_EQ(graph_row_for_entry(rows, "/repo/.history/aaaaaaaaaaaa"), &rows[0]);
  EXPECT_EQ(graph_row_for_entry(rows, "/repo/.history/bbbb"), &rows[1]);
  EXPECT_EQ(graph_row_for_entry(rows, "/repo/.history/.."), nullptr);
  EXPECT_EQ(graph_row_for_entry(rows, "/repo/.history/cccc"), nullptr);
}

// Counts terminal columns rather than bytes, because the dot and the ellipsis take several bytes
// in UTF-8 but one column each here.
size_t spans_width(const std::vector<term::Span>& spans) {
  size_t w = 0;
  for (const auto& s : spans) w += text_width(s.content);
  return w;
}

std::string spans_text(const std::vector<term::Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.content;
  return out;
}

// Width is handed out from the left. Of 23 columns, graph and marker take 4; the refs may use half
// of the remaining 19, rounded down to 9, and the name is cut to the last 10. Graph, marker and
// refs have their own foreground colours, while the name keeps the row's style unchanged.
TEST(HistoryGraph, NameCellShowsGraphMarkerRefsAndName) {
  Theme theme;
  Glyphs glyphs = ascii_glyphs();
  glyphs.ahead = "^";
  glyphs.behind = "v";
  term::Style row_style = term::Style{}.with_fg(term::Color::named(term::NamedColor::White)).with_bg(term::Color::named(term::NamedColor::Blue));

  GraphRow row = rows_of({commit("abc", {"p"}, {"main", "v1.0"}, vcs::CommitSide::Ahead)})[0];
  std::vector<term::Span> cell = graph_name_cell(row, 1, 23, false, row_style, theme, glyphs, "Fix the parser");
  // 2 columns of graph, 2 of marker, the refs cut to half of the 19 left, the name in the rest.
  EXPECT_EQ(spans_text(cell), "● ^ (main, v…Fix the p…");
  EXPECT_EQ(spans_width(cell), 23u);
  ASSERT_EQ(cell.size(), 5u);
  EXPECT_EQ(cell[0].style.fg, term::Color::rgb(0xff, 0x55, 0xff));  // lane 0: git_branch
  EXPECT_TRUE(has(cell[0].style.add, term::Modifier::Bold));
  EXPECT_EQ(cell[0].style.bg, row_style.bg);
  EXPECT_EQ(cell[2].style.fg, term::Color::rgb(0x55, 0xff, 0x55));  // ahead: git_added
  EXPECT_TRUE(has(cell[2].style.remove, term::Modifier::Bold));
  EXPECT_EQ(cell[3].style.fg, term::Color::rgb(0xff, 0x55, 0xff));  // refs: git_branch
  EXPECT_EQ(cell[4].style, row_style);

  row.side = vcs::CommitSide::Behind;
  row.refs.clear();
  // Without refs the name gets all 6 columns left after graph and marker, and is padded with
  // blanks so that the cell still fills its width.
  cell = graph_name_cell(row, 1, 10, false, row_style, theme, glyphs, "name");
  EXPECT_EQ(spans_text(cell), "● v name  ");
  EXPECT_EQ(cell[2].style.fg, term::Color::rgb(0xff, 0xff, 0x55));  // behind: git_modified

  // With the flag set, the row's style replaces the lane and marker colours in each span.
  cell = graph_name_cell(row, 1, 10, true, row_style, theme, glyphs, "name");
  for (const auto& span : cell) EXPECT_EQ(span.style, row_style) << span.content;

  // No room: nothing is drawn past the cell.
  for (size_t width : {0, 1, 2, 3, 4}) {
    // The cell has to be exactly as wide as asked even when graph and marker alone need 4 columns,
    // since a wider one would run into its neighbour.
    cell = graph_name_cell(row, 1, width, false, row_style, theme, glyphs, "name");
    EXPECT_EQ(spans_width(cell), width);
  }
}

}  // namespace
}  // namespace quendral
