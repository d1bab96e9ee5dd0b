/*
 * Opens store files by path and checks both what the diagnostics count and how the report reads as
 * text. Files that are not a search store must be refused with an error key that tells the cases
 * apart. The counting tests write rows through the fixture's open store and then have the same
 * file examined, so the rows must be in place before the report is asked for.
 */
#include "core/store/store_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/i18n/render.h"

#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;
using StoreReportTest = StoreTest;

TEST_F(StoreReportTest, RefusesFilesThatAreNoSearchStore) {
  const auto short_file = dir / "short.db";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // file is examined.
  std::ofstream(short_file) << "0123456789";
  auto refused = store_diagnostics(short_file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().key, "store.short_file");

  // Sixteen bytes are as long as the header string of an SQLite file, so this one gets past the
  // length check and fails on its content.
  const auto other = dir / "other.db";
  std::ofstream(other) << "0123456789abcdef";
  auto not_db = store_diagnostics(other);
  ASSERT_FALSE(not_db);
  EXPECT_EQ(not_db.error().msg().key, "store.not_database");

  exec("DROP TABLE hashes");
  auto not_store = store_diagnostics(file());
  ASSERT_FALSE(not_store);
  EXPECT_EQ(not_store.error().msg().key, "store.not_search_store");
}

TEST_F(StoreReportTest, CountsKindsAndParts) {
  add_file("/d/a.TXT", 10, 1000, "a");
  add_file("/d/b.txt", 10, 1000, "b");
  add_file("/d/Makefile", 10, 1000, "c");
  add_file("/d/unread.txt", 10, 1000);
  add_file("git:/r/@history/0123456789ab", 0, 1000, "commit");
  // A store without the errors table is still reported, with an empty list, whereas one without
  // hashes is refused above.
  exec("DROP TABLE errors");
  auto report = store_diagnostics(file());
  ASSERT_TRUE(report) << report.error().debug_text();
  EXPECT_EQ(report->kinds, (std::vector<std::pair<std::string, std::uint64_t>>{{"txt", 2}, {"", 1}}));
  EXPECT_EQ(report->files_known, 4u);
  // The commit is counted here beside a.TXT, b.txt and Makefile, while files_known leaves it out
  // and counts unread.txt instead; both come to 4.
  EXPECT_EQ(report->files_read, 4u);
  EXPECT_EQ(report->commits, 1u);
  EXPECT_EQ(report->waiting_to_read, 1u);
  // Without a meaning model nothing waits for vectors.
  EXPECT_EQ(report->vectors_waiting, 0u);
  EXPECT_TRUE(report->latest_errors.empty());
  ASSERT_EQ(report->part_sizes.size(), 5u);
  EXPECT_EQ(report->part_sizes[0].first, "text");
  EXPECT_GT(report->part_sizes[0].second, 0u);
}

// The report F3 shows: the counts that are not zero, the model and its
// vectors, the kinds, the parts, and the latest errors with their paths.
TEST_F(StoreReportTest, TheReportShowsWhatTheStoreHolds) {
  add_file("/d/a.txt", 10, 1000, "a");
  add_file("/d/b.md", 10, 1000, "b");
  add_file("/d/unread.txt", 10, 1000);
  // The upsert works whether or not the store already holds a meaning_model row.
  exec("INSERT INTO meta(key, value) VALUES ('meaning_model', 'tiny-model') "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  exec("INSERT INTO errors(at, path, what) VALUES (1700000000, '/d/broken.pdf', 'the PDF is damaged')");
  // This error is 60 seconds newer and has no path, so it must come first and show its text alone.
  exec("INSERT INTO errors(at, path, what) VALUES (1700000060, NULL, 'the disk is full')");
  auto report = store_file_report(file());
  ASSERT_TRUE(report) << report.error().debug_text();
  EXPECT_EQ(report->item, "store");
  EXPECT_FALSE(report->live);
  const std::string text = disk_report_body(*report, [](const Message& m) { return render(m); }, DiskReportWays{});
  EXPECT_TRUE(text.starts_with("Quendral's search store\n")) << text;
  for (const std::string part :
       {"3 known, 2 read", "Waiting to be read", "Meaning model        tiny-model", "Kinds of files read\n",
        "  md   1\n", "  txt  1\n", "Space by part\n", "/d/broken.pdf: the PDF is damaged", "the disk is full\n",
        "a copy; Quendral uses "})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // The newest error first; no count of nothing.
  EXPECT_LT(text.find("the disk is full"), text.find("the PDF is damaged"));
  EXPECT_EQ(text.find("Commits"), std::string::npos) << text;
  // Neither way to the settings is built: no closing line.
  EXPECT_TRUE(text.ends_with("the PDF is damaged\n\n")) << text;
}

}  // namespace
}  // namespace quendral
