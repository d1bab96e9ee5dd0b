#include "core/history/graph_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quendral::history {
namespace {

vcs::CommitRow graph_commit(std::string id, std::vector<std::string> parents) {
  vcs::CommitRow row;
  row.id = std::move(id);
  row.parents = std::move(parents);
  return row;
}

SharedCommits list_of(std::vector<vcs::CommitRow> rows) {
  return std::make_shared<const std::vector<vcs::CommitRow>>(std::move(rows));
}

TEST(GraphRows, ABranchAndItsMergeTakeASecondLane) {
  // m merges b into a; a and b both come from base.
  GraphLanes lanes;
  const GraphRow m = next_graph_row(lanes, graph_commit("m", {"a", "b"}));
  EXPECT_EQ(m.lane, 0);
  EXPECT_EQ(m.outgoing, (std::vector<LanePair>{{0, 0}, {0, 1}}));
  const GraphRow a = next_graph_row(lanes, graph_commit("a", {"base"}));
  EXPECT_EQ(a.lane, 0);
  const GraphRow b = next_graph_row(lanes, graph_commit("b", {"base"}));
  EXPECT_EQ(b.lane, 1);
  EXPECT_EQ(graph_row_width(b), 2u);
  const GraphRow base = next_graph_row(lanes, graph_commit("base", {}));
  EXPECT_EQ(base.lane, 0);
  EXPECT_EQ(base.incoming, (std::vector<LanePair>{{0, 0}, {1, 0}})) << "both lanes meet at the base";
  EXPECT_TRUE(lanes.empty());
}

TEST(GraphRows, WidthIsTheWidestLanePlusOne) {
  GraphRow row;
  row.lane = 2;
  EXPECT_EQ(graph_row_width(row), 3u);
  row.outgoing = {{2, 5}};
  EXPECT_EQ(graph_row_width(row), 6u);
}

TEST(GraphStore, KeepsTheRowsOfTheSameListAndTheLastEight) {
  HistoryGraphStore store;
  SharedCommits list = list_of({graph_commit("c2", {"c1"}), graph_commit("c1", {})});
  store.remember("/r/@history", list);
  ASSERT_TRUE(store.rows_for_frame("/r/@history", 0, 10));
  EXPECT_EQ(store.computed_rows("/r/@history"), 2u);

  store.remember("/r/@history/", list);
  EXPECT_EQ(store.computed_rows("/r/@history"), 2u) << "the same list keeps its laid-out rows";
  store.remember("/r/@history", list_of({graph_commit("c3", {"c2"}), graph_commit("c2", {"c1"}), graph_commit("c1", {})}));
  EXPECT_EQ(store.computed_rows("/r/@history"), 0u) << "a new commit starts the graph afresh";

  for (int i = 0; i < 8; ++i) store.remember("/h" + std::to_string(i), list);
  EXPECT_EQ(store.places(), HistoryGraphStore::kMaxPlaces);
  EXPECT_FALSE(store.rows_for_frame("/r/@history", 0, 10)) << "the oldest went first";
  EXPECT_TRUE(store.rows_for_frame("/h7", 0, 10));
}

TEST(GraphStore, LaysOutOnlyAsFarAsShown) {
  HistoryGraphStore store;
  std::vector<vcs::CommitRow> rows;
  for (int i = 100; i > 0; --i) rows.push_back(graph_commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)}));
  store.remember("/r/@history", list_of(rows));
  std::optional<FrameGraphRows> frame = store.rows_for_frame("/r/@history", 10, 20);
  ASSERT_TRUE(frame);
  EXPECT_EQ(store.computed_rows("/r/@history"), 30u);
  EXPECT_EQ(frame->rows.size(), 21u) << "entry 10 is commit 9: rows 9 to 29";
  EXPECT_EQ(frame->rows.front().id, "c91");
  EXPECT_EQ(frame->lanes_needed, 1u);
}

}  // namespace
}  // namespace quendral::history
