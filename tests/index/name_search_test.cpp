#include "core/index/name_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/index/work_pool.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

using testing::NameIndexBuilder;

std::vector<std::string> paths_of(const NameResults& r) {
  std::vector<std::string> out;
  for (const auto& h : r.hits) out.push_back(h.path);
  return out;
}

// The home folder's Report and reports.txt against the same names elsewhere,
// in a folder that comes first in the index.
NameIndexBuilder report_tree(bool home_is_root) {
  NameIndexBuilder b;
  if (home_is_root)
    b.root("/a").root("/home/u");
  else
    b.root("/");
  b.add("/a/report").add("/a/reports.txt").add("/home/u/Report").add("/home/u/reports.txt");
  b.home("/home/u");
  return b;
}

TEST(NameSearch, RanksExactNamesAndTheHomeFolderFirst) {
  for (bool home_is_root : {false, true}) {
    const NameIndex index = report_tree(home_is_root).build();
    ASSERT_TRUE(index.home_entry.has_value());
    const NameResults r = name_search(index, "report", std::nullopt, 10);
    EXPECT_EQ(paths_of(r), (std::vector<std::string>{"/home/u/Report", "/a/report", "/home/u/reports.txt",
                                                     "/a/reports.txt"}))
        << "home folder is a root: " << home_is_root;
    EXPECT_EQ(r.total, 4u);
  }
}

TEST(NameSearch, TheWholeQueryIsComparedForExactness) {
  const NameIndex index = NameIndexBuilder().root("/").add("/a/report.pdf").add("/b/report ext:pdf/").build();
  const NameResults r = name_search(index, "report ext:pdf", std::nullopt, 10);
  // The folder's name is the query as typed, but ext: never matches a folder.
  EXPECT_EQ(paths_of(r), std::vector<std::string>{"/a/report.pdf"});
}

TEST(NameSearch, LimitsHitsButCountsAll) {
  NameIndexBuilder b;
  b.root("/d");
  for (int i = 0; i < 5; ++i) b.add("/d/note" + std::to_string(i));
  const NameIndex index = b.build();
  const NameResults two = name_search(index, "note", std::nullopt, 2);
  EXPECT_EQ(two.hits.size(), 2u);
  EXPECT_EQ(two.total, 5u);
  const NameResults none = name_search(index, "note", std::nullopt, 0);
  EXPECT_TRUE(none.hits.empty());
  EXPECT_EQ(none.total, 5u);
}

TEST(NameSearch, ScopeHoldsWhatLiesBelowIt) {
  const NameIndex index =
      NameIndexBuilder().root("/r").add("/r/docs/plan.txt").add("/r/docs/old/plan.txt").add("/r/plan.txt").build();
  EXPECT_EQ(paths_of(name_search(index, "plan", "/r/docs", 10)),
            (std::vector<std::string>{"/r/docs/old/plan.txt", "/r/docs/plan.txt"}));
  // A scope equal to a root: everything below it, never the root itself.
  EXPECT_EQ(name_search(index, "r", "/r", 10).total, 0u);
  EXPECT_EQ(name_search(index, "plan", "/r/", 10).total, 3u);
  // A folder equal to the scope is not a hit of its own search.
  EXPECT_EQ(paths_of(name_search(index, "docs", "/r/docs", 10)), std::vector<std::string>{});
  const NameResults outside = name_search(index, "plan", "/elsewhere", 10);
  EXPECT_EQ(outside.total, 0u);
  EXPECT_EQ(outside.micros, 0u);
}

TEST(NameSearch, CaseSensitiveQueriesSearchTheStoredNames) {
  const NameIndex index = NameIndexBuilder().root("/r").add("/r/Foo").add("/r/foo").build();
  EXPECT_EQ(paths_of(name_search(index, "case: Foo", std::nullopt, 10)), std::vector<std::string>{"/r/Foo"});
  EXPECT_EQ(name_search(index, "Foo", std::nullopt, 10).total, 2u);
}

TEST(NameSearch, NegatedQueriesScanEveryEntry) {
  const NameIndex index = NameIndexBuilder().root("/r").add("/r/ax").add("/r/b").add("/r/c/").build();
  EXPECT_EQ(paths_of(name_search(index, "!x", std::nullopt, 10)), (std::vector<std::string>{"/r/b", "/r/c"}));
  const NameResults folders = name_search(index, "folder:", std::nullopt, 10);
  ASSERT_EQ(folders.hits.size(), 1u);
  EXPECT_TRUE(folders.hits[0].is_dir);
}

TEST(NameSearch, DeletedEntriesAndWhatLiesBelowThemAreNeverHits) {
  NameIndex index =
      NameIndexBuilder().root("/r").add("/r/gone/plan.txt").add("/r/kept/plan.txt").add("/r/plan-old").build();
  NameIndexBuilder::mark_deleted(index, "/r/gone");
  NameIndexBuilder::mark_deleted(index, "/r/plan-old");
  for (std::optional<std::string_view> scope : {std::optional<std::string_view>(), std::optional<std::string_view>("/r")})
    EXPECT_EQ(paths_of(name_search(index, "plan", scope, 10)), std::vector<std::string>{"/r/kept/plan.txt"});
  EXPECT_FALSE(entry_path(index, 1).has_value());  // /r/gone
  EXPECT_EQ(name_search(index, "plan", "/r/gone", 10).total, 0u);
}

TEST(NameSearch, FindsEveryMatchAcrossManyWindows) {
  // Enough names for every pool thread to get several windows.
  NameIndexBuilder b;
  b.root("/big");
  for (int i = 0; i < 3000; ++i) b.add("/big/d" + std::to_string(i % 7) + "/file" + std::to_string(i) + (i % 10 == 0 ? "needle" : ""));
  const NameIndex index = b.build();
  const NameResults chunked = name_search(index, "needle", std::nullopt, 1000);
  EXPECT_EQ(chunked.total, 300u);
  // A wildcard cannot anchor the scan: the full scan finds the same, in the
  // same order.
  const NameResults full = name_search(index, "*needle*", std::nullopt, 1000);
  EXPECT_EQ(paths_of(chunked), paths_of(full));
}

TEST(NameSearch, ALongListOfHitsHasEveryPathOnceAndWhole) {
  NameIndexBuilder b;
  b.root("/big");
  std::set<std::string> want;
  for (int i = 0; i < 3000; ++i) {
    const std::string path = "/big/d" + std::to_string(i % 7) + "/file" + std::to_string(i);
    b.add(path);
    want.insert(path);
  }
  const NameIndex index = b.build();
  const NameResults all = name_search(index, "file", std::nullopt, 10'000);
  EXPECT_EQ(all.total, 3000u);
  const std::vector<std::string> paths = paths_of(all);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), want);
  EXPECT_EQ(paths.size(), want.size());
  // A limit keeps the same hits in the same order, only fewer.
  const std::vector<std::string> first = paths_of(name_search(index, "file", std::nullopt, 1500));
  EXPECT_EQ(first, std::vector<std::string>(paths.begin(), paths.begin() + 1500));
}

TEST(NameSearch, ANameThatIsNotUtf8ComesBackMended) {
  const NameIndex index = NameIndexBuilder().root("/d").add("/d/bad\xFF/report").add("/d/good/report.txt").build();
  EXPECT_EQ(paths_of(name_search(index, "report", std::nullopt, 10)),
            (std::vector<std::string>{"/d/bad\xEF\xBF\xBD/report", "/d/good/report.txt"}));
}

TEST(FindEntryByPath, FollowsThePathHashesAndChecksThePath) {
  const NameIndex index =
      NameIndexBuilder().root("/").root("/home/u").add("/etc/x/").add("/home/u/docs/").add("/home/u/a.txt").build();
  auto docs = find_entry_by_path(index, "/home/u/docs");
  ASSERT_TRUE(docs.has_value());
  EXPECT_EQ(entry_path(index, docs->id), "/home/u/docs");
  // The longest root holding the path is used.
  EXPECT_EQ(index.entries[index.entries[docs->id].parent].parent, NameEntry::kNoParent);
  EXPECT_TRUE(find_entry_by_path(index, "/etc/x/").has_value());
  EXPECT_TRUE(find_entry_by_path(index, "/home/u").has_value());
  EXPECT_FALSE(find_entry_by_path(index, "/home/u/missing").has_value());
  // Files are not in the path-hash table.
  EXPECT_FALSE(find_entry_by_path(index, "/home/u/a.txt").has_value());
}

TEST(LiveEntryCount, LeavesDeletedEntriesOut) {
  SharedNameIndex shared;
  shared.index = NameIndexBuilder().root("/r").add("/r/a").add("/r/b").build();
  EXPECT_EQ(live_entry_count(shared), 3u);
  NameIndexBuilder::mark_deleted(shared.index, "/r/a");
  EXPECT_EQ(live_entry_count(shared), 2u);
  EXPECT_EQ(handle_name_search(shared, "b", std::nullopt, 5).total, 1u);
}

// The name scans run on the work pool.
// The pool comes through its module: every task runs once, the machine's
// threads take part, and what a task throws reaches the caller.
TEST(WorkPool, RunsEveryTaskOnceOnTheModulesThreads) {
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(work_pool_threads(), 1u);
  }
  std::vector<std::atomic<int>> runs(5000);
  run_on_work_pool(runs.size(), [&](std::size_t i) { runs[i].fetch_add(1); });
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;

  std::atomic<int> ran{0};
  EXPECT_THROW(run_on_work_pool(64,
                                [&](std::size_t i) {
                                  ran.fetch_add(1);
                                  if (i == 17) throw std::runtime_error("task 17");
                                }),
               std::runtime_error);
  EXPECT_GE(ran.load(), 1);
  // The pool still works after a task threw.
  std::atomic<int> after{0};
  run_on_work_pool(100, [&](std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 100);
}

TEST(WorkPool, OneThreadPoolRunsNestedTasksOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::set<std::thread::id> seen;
  int count = 0;
  run_in_one_thread_pool([&] {
    run_on_work_pool(200, [&](std::size_t) {
      seen.insert(std::this_thread::get_id());
      ++count;
    });
  });
  EXPECT_EQ(count, 200);
  EXPECT_EQ(seen, std::set<std::thread::id>{caller});
  EXPECT_THROW(run_in_one_thread_pool([] { throw std::logic_error("body"); }), std::logic_error);
}

}  // namespace
}  // namespace quendral
