/*
 * Checks the figures read back from the store: status counts, sizes under a folder and the list of
 * known files, along with what forgetting everything empties and how index changes wait their
 * turn. Status counts are a snapshot held in the caller's StatusCache, so a test that alters
 * something and counts again passes a later time or a fresh cache. File rows are made by SQL alone
 * and need nothing on disk.
 */
#include "core/store/status_counts.h"

#include <gtest/gtest.h>

#include "core/store/forget_everything.h"
#include "core/store/sign_index.h"
#include "core/store/known_files.h"
#include "core/store/store_sizes.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

class StatusCounts : public testing::StoreTest {};

TEST_F(StatusCounts, CountsAreKeptForTwoSecondsAndWhileNothingChanges) {
  StatusCache cache;
  // The clock is passed in, so the test covers 34 seconds without sleeping.
  const auto t0 = std::chrono::steady_clock::now();
  add_file("/a", 1, 1, "alpha");
  EXPECT_EQ(index_status_counts(store.get(), cache, t0).texts, 1u);
  add_file("/b", 1, 1, "beta");
  // A request 1 s later does not touch the store.
  EXPECT_EQ(index_status_counts(store.get(), cache, t0 + std::chrono::seconds(1)).texts, 1u);
  // Something was written: after 2 s the counts are made again.
  EXPECT_EQ(index_status_counts(store.get(), cache, t0 + std::chrono::seconds(3)).texts, 2u);
  // Nothing written since: kept for 30 s, then made again.
  EXPECT_EQ(index_status_counts(store.get(), cache, t0 + std::chrono::seconds(13)).texts, 2u);
  {
    // A write through another connection is not seen by the change count.
    auto other = StoreConnection::open(file());
    ASSERT_TRUE(other->exec("INSERT INTO files(path, size, modified, has_text) VALUES ('/c', 1, 1, 1)"));
  }
  EXPECT_EQ(index_status_counts(store.get(), cache, t0 + std::chrono::seconds(20)).texts, 2u);
  // Age runs from when the counts were made, at 3 s, not from the last request: 20 s is 17 s later
  // and they are kept, 34 s is 31 s later and they are made again.
  EXPECT_EQ(index_status_counts(store.get(), cache, t0 + std::chrono::seconds(34)).texts, 3u);
}

TEST_F(StatusCounts, MeaningCountsFollowTheSettleTime) {
  const std::int64_t now = store_now_seconds();
  const auto recent = add_file("/recent", 1, now - 100, "x");
  const auto old = add_file("/old", 1, now - 1000, "x");
  const auto partial = add_file("/partial", 1, now - 1000, "x");
  const auto done = add_file("/done", 1, now - 1000, "x");
  // recent, 100 s old, is still within the settle time; the others, at 1000 s, are past it. So old
  // is pending, done is done, and partial, at embedded 2, falls in none of the three figures.
  exec("UPDATE files SET embedded = 2 WHERE id = " + std::to_string(partial) + ";" +
       "UPDATE files SET embedded = 1 WHERE id = " + std::to_string(done) + ";" +
       "INSERT INTO chunks(file, n, vector) VALUES (" + std::to_string(done) + ", 0, x'01'), (-" +
       std::to_string(old) + ", 0, x'01');");
  StatusCache cache;
  IndexCounts c = index_status_counts(store.get(), cache);
  EXPECT_EQ(c.texts, 4u);
  EXPECT_EQ(c.meaning_changing, 1u);
  EXPECT_EQ(c.meaning_pending, 1u);
  EXPECT_EQ(c.meaning_done, 1u);  // embedded 2 without vectors does not count
  EXPECT_EQ(c.meaning_passages, 1u);  // set-aside vectors do not count
  EXPECT_EQ(c.tools.size(), 4u);
  EXPECT_EQ(c.tools[3].name, "gs");

  // A settled value equal to modified ends the wait, so recent joins old as pending. The first
  // cache would still return its earlier counts, hence a fresh one.
  exec("UPDATE files SET settled = modified WHERE id = " + std::to_string(recent));
  StatusCache fresh;
  c = index_status_counts(store.get(), fresh);
  EXPECT_EQ(c.meaning_changing, 0u);
  EXPECT_EQ(c.meaning_pending, 2u);
}

TEST_F(StatusCounts, RootsReportTheirStoredLocation) {
  testing::ScratchDir disk;
  const std::string root = disk.path().string();
  const std::string moved = (disk / "moved").string();
  std::filesystem::create_directory(moved);
  // moved lies inside root, so its file counts for both: root has 5 + 7 = 12 bytes in 2 files, the
  // moved root 7 bytes in 1.
  add_file(root + "/a", 5);
  add_file(moved + "/b", 7);
  exec("INSERT INTO roots(path, at) VALUES ('/configured/elsewhere', '" + moved + "')");
  {
    std::lock_guard lock(store->configured_roots_lock);
    store->configured_roots = {root, "/configured/elsewhere", "/not/there"};
  }
  StatusCache cache;
  IndexCounts c = index_status_counts(store.get(), cache);
  ASSERT_EQ(c.roots.size(), 3u);
  EXPECT_EQ(c.roots[0], (RootEntry{root, root, {12, 2}}));
  EXPECT_EQ(c.roots[1], (RootEntry{"/configured/elsewhere", moved, {7, 1}}));
  EXPECT_EQ(c.roots[2], (RootEntry{"/not/there", std::nullopt, {0, 0}}));
  {
    std::lock_guard lock(store->withheld_lock);
    // A withheld folder reports no location, although it exists on disk and has its row in roots.
    store->withheld_folders = {moved};
  }
  StatusCache fresh;
  EXPECT_EQ(index_status_counts(store.get(), fresh).roots[1].location, std::nullopt);
}

TEST(StatusCountsWithoutStore, AreZeroWithTheToolsStillLookedUp) {
  StatusCache cache;
  IndexCounts c = index_status_counts(nullptr, cache);
  EXPECT_TRUE(c.roots.empty());
  EXPECT_EQ(c.texts, 0u);
  EXPECT_EQ(c.tools.size(), 4u);
}

class FolderSizes : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    add_file("/r/a", 10);
    add_file("/r/sub/b", 20);
    // The member has inside set, so its 999 bytes count nowhere below. The skipped folder brings
    // its own totals, 300 bytes and 3 files.
    exec("INSERT INTO files(path, size, modified, inside) VALUES ('/r/sub/b/m', 999, 1, 1);"
         "INSERT INTO skipped VALUES ('/r/sub/cache', 300, 3);");
    std::lock_guard lock(store->folders_lock);
    store->folders = IndexedFolders{{"/r"}, 1234};
  }
};

TEST_F(FolderSizes, SumWhatLiesUnderAFolder) {
  // 10 + 20 + 300 bytes and 1 + 1 + 3 files. Under /r/sub the file a falls away, leaving 320 and
  // 4, and a trailing slash makes no difference.
  EXPECT_EQ(folder_store_summary(*store, "/r"), (FolderSummary{330, 5, 1234}));
  EXPECT_EQ(folder_store_summary(*store, "/r/sub/"), (FolderSummary{320, 4, 1234}));
  // A skipped folder is its own row; what lies inside it was never entered.
  EXPECT_EQ(folder_store_summary(*store, "/r/sub/cache"), (FolderSummary{300, 3, 1234}));
  EXPECT_EQ(folder_store_summary(*store, "/r/sub/cache/deeper"), std::nullopt);
  EXPECT_EQ(folder_store_summary(*store, "/elsewhere"), std::nullopt);
  // A folder the walk never met (made since, say) has no figures, not 0.
  EXPECT_EQ(folder_store_summary(*store, "/r/made-since"), std::nullopt);
  EXPECT_GT(store_size_bytes(*store), 0u);
}

TEST_F(FolderSizes, ForgettingEmptiesAllButRootsMetaAndTranscripts) {
  const auto id = add_file("/r/t", 1, 1, "words");
  // Together with the rows from SetUp this fills every table the loop below checks, so a count of
  // 0 shows that something was deleted.
  exec("INSERT INTO roots(path, at) VALUES ('/r', '/r'); INSERT INTO meta VALUES ('exclude', 'x');"
       "INSERT INTO transcripts(path, size, modified, asked) VALUES ('/r/talk.mp3', 1, 1, 1);"
       "INSERT INTO hashes VALUES ('/r/a', 10, 1000, 'h'); INSERT INTO chunks(file, n, vector) VALUES (" +
       std::to_string(id) + ", 0, x'01'); INSERT INTO positions VALUES (1, " + std::to_string(id) +
       ", 0); INSERT INTO errors VALUES (1, NULL, 'e'); INSERT INTO slow VALUES ('/r/s', 1, 1);");
  ASSERT_TRUE(forget_everything(*store));
  for (const char* table : {"files", "text", "chunks", "skipped", "hashes", "positions", "errors", "slow"})
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table), 0) << table;
  EXPECT_EQ(count("SELECT count(*) FROM roots"), 1);
  // The test inserts only exclude; passages is written by the store's own code and must be there
  // afterwards too.
  EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key IN ('exclude', 'passages')"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM transcripts"), 1);
  // The write-ahead log must be cut to nothing, as it could otherwise still hold pages with the
  // forgotten text.
  EXPECT_EQ(std::filesystem::file_size(file().string() + "-wal"), 0u);
  EXPECT_TRUE(store->stop_work.load());
  EXPECT_EQ(folder_store_summary(*store, "/r"), std::nullopt);
  EXPECT_EQ(store->vectors.clears_applied, 1u);
}

TEST(VectorsChanges, WaitForTheSearchHoldingTheIndex) {
  VectorsSlot slot;
  {
    std::lock_guard searching(slot.index_lock);
    // While the index lock is held, the submit returns and leaves its change in the queue.
    // Releasing the lock applies nothing by itself; the next submit carries out the waiting change
    // as well as its own, hence 2 clears.
    submit_sign_index_change(slot, SignIndexChange::Clear);
    EXPECT_EQ(slot.queue.size(), 1u);
    EXPECT_EQ(slot.clears_applied, 0u);
  }
  submit_sign_index_change(slot, SignIndexChange::Clear);
  EXPECT_TRUE(slot.queue.empty());
  EXPECT_EQ(slot.clears_applied, 2u);
}

class KnownFilesTest : public testing::StoreTest {};

TEST_F(KnownFilesTest, ListsPlainFilesAndHistoryEntries) {
  {
    auto empty = list_files_on_disk(*store);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
  }
  add_file("/r/a.zip", 40, -1);
  add_file("git:/r/@history/0123456789ab", 0, 5);
  exec("INSERT INTO files(path, size, modified, inside) VALUES ('/r/a.zip/m', 1, 1, 1);"
       "INSERT INTO files(path, size, modified, cloud) VALUES ('/r/cloud', 3, 4, 1);");
  auto known = list_files_on_disk(*store);
  ASSERT_TRUE(known);
  // Three of the four rows: the member is left out because inside is set, while the cloud file is
  // listed with its flag on.
  EXPECT_EQ(known->size(), 3u);
  EXPECT_EQ(known->at("/r/a.zip"), (KnownFile{40, -1, false, false}));
  EXPECT_EQ(known->at("/r/cloud"), (KnownFile{3, 4, true, false}));
  EXPECT_TRUE(known->count("git:/r/@history/0123456789ab"));
  EXPECT_FALSE(known->count("/r/a.zip/m"));
}

TEST_F(KnownFilesTest, FindsEveryFileOfAFolderWhateverItsBytes) {
  // In byte order the files of /r/b/ fall between /r/b.c and /r/b0, since '.' is 2e, '/' is 2f and
  // '0' is 30. The files directly in /r/ are therefore not one unbroken run, and names with bytes
  // above 7f would sort differently as signed chars. The lookup has to find them all the same.
  const char* names[] = {"z", "\xc3\xa9t\xc3\xa9", "b.c", "b0", "B", "\xe4\xb8\xad"};
  for (const char* name : names) add_file(std::string("/r/") + name);
  add_file("/r/b/x");
  add_file("/r/b/\xc3\xa9");
  auto known = list_files_on_disk(*store);
  ASSERT_TRUE(known);
  const KnownFiles::Folder folder = known->folder("/r/");
  for (const char* name : names) EXPECT_NE(folder.find(name), nullptr) << name;
  EXPECT_EQ(folder.find("b"), nullptr);
  EXPECT_NE(known->folder("/r/b/").find("\xc3\xa9"), nullptr);
}

}  // namespace
}  // namespace quendral
