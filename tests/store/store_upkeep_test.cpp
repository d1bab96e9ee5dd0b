/*
 * Checks the housekeeping of the store: marking files settled, pruning hashes, dropping orphan
 * vectors, retrying embeddings, finding paths outside the roots and compacting. Most tests write
 * rows directly, run one upkeep function and look at which rows are left. Hashes are pruned either
 * against the disk or against the view of a finished walk, and a mark in meta records that the
 * remaining hashes match their file rows.
 */
#include "core/store/store_upkeep.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/store/whole_files_trim.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;
using UpkeepTest = StoreTest;

TEST_F(UpkeepTest, SettledOnlyWhileTheStoredTimeIsTheOneSeen) {
  add_file("/f/ahead", 10, 5000);
  add_file("/f/edited", 10, 6000);
  // Only /f/ahead is marked, its stored 5000 being the time seen. /f/edited holds 6000 against
  // 5500 and stays unsettled, and the unknown /f/none does not make the call fail.
  ASSERT_TRUE(mark_settled(*store, {{"/f/ahead", 5000}, {"/f/edited", 5500}, {"/f/none", 1}}));
  EXPECT_EQ(count("SELECT settled FROM files WHERE path = '/f/ahead'"), 5000);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '/f/edited' AND settled IS NULL"), 1);
}

TEST_F(UpkeepTest, HashesOfChangedVanishedAndSnapshotFilesGo) {
  const auto kept = dir / "kept.txt";
  const auto touched = dir / "touched.txt";
  const auto snapped = dir / "pool" / ".zfs" / "snapshot" / "daily" / "f.txt";
  std::filesystem::create_directories(snapped.parent_path());
  for (const auto& p : {kept, touched, snapped}) std::ofstream(p) << "12345";
  auto mtime = [](const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
  };
  auto add_hash = [&](const std::string& path, std::int64_t size, std::int64_t modified) {
    auto c = lock_store(*store);
    auto s = c->prepare("INSERT INTO hashes(path, size, modified, hash) VALUES (?1, ?2, ?3, 'h')");
    ASSERT_TRUE(s->bind_text(1, path).bind_int(2, size).bind_int(3, modified).run());
  };
  add_hash(kept.string(), 5, mtime(kept));
  // One second of difference is enough to make the hash stale, though the size still agrees.
  add_hash(touched.string(), 5, mtime(touched) - 1);
  // Size and time match the disk exactly here, so only the place under .zfs/snapshot can make this
  // hash go.
  add_hash(snapped.string(), 5, mtime(snapped));
  add_hash((dir / "gone.txt").string(), 5, 1);
  ASSERT_TRUE(prune_hashes(*store));
  EXPECT_EQ(count("SELECT count(*) FROM hashes"), 1);
  auto c = lock_store(*store);
  EXPECT_EQ(testing::sql_text(*c, "SELECT path FROM hashes"), kept.string());
}

// The walk's view stands for the disk (none of these paths exists), and the
// mark of hashes matching their file rows holds only while the rows stay.
TEST_F(UpkeepTest, HashesAreCheckedAgainstWhatTheWalkFound) {
  for (const char* path : {"/w/kept", "/w/edited", "/w/unmet"}) {
    add_file(path, 10, 100);
    exec(std::string("INSERT INTO hashes(path, size, modified, hash) VALUES ('") + path + "', 10, 100, 'h')");
  }
  auto hashed = [&] {
    auto c = lock_store(*store);
    return testing::sql_text(*c, "SELECT group_concat(path, ' ') FROM (SELECT path FROM hashes ORDER BY path)");
  };
  auto marked = [&] { return count("SELECT count(*) FROM meta WHERE key = 'hashes_match_files'"); };

  KnownFiles met{{"/w/kept", {10, 100, false, true}}, {"/w/edited", {10, 100, false, true}},
                 {"/w/unmet", {10, 100, false, true}}};
  ASSERT_TRUE(prune_hashes(*store, &met));
  EXPECT_EQ(hashed(), "/w/edited /w/kept /w/unmet");
  EXPECT_EQ(marked(), 1);

  // Marked: the files the walk found changed or did not meet are looked at.
  met = KnownFiles{{"/w/kept", {10, 100, false, true}}, {"/w/edited", {12, 300, false, true}},
                   {"/w/unmet", {10, 100, false, false}}};
  // /w/edited goes because the walk found 12 bytes at time 300 against the hash's 10 at 100, and
  // /w/unmet because its last flag says it was not met. The mark stays, since the hash left still
  // matches its row.
  ASSERT_TRUE(prune_hashes(*store, &met, {FoundFile{"/w/edited", 12, 300}}));
  EXPECT_EQ(hashed(), "/w/kept");
  EXPECT_EQ(marked(), 1);

  // A file row changed by anyone takes the mark away.
  exec("UPDATE files SET size = 11 WHERE path = '/w/kept'");
  EXPECT_EQ(marked(), 0);
  ASSERT_TRUE(prune_hashes(*store, &met));
  EXPECT_EQ(marked(), 0);  // the hash no longer matches its file row
  // The hash survives because it agrees with the walk's view (10, 100); only the file row, now 11
  // bytes, differs, which is enough to withhold the mark.
  EXPECT_EQ(hashed(), "/w/kept");
}

TEST_F(UpkeepTest, OrphanVectorsAndRetriesFollowTheirRules) {
  const std::int64_t id = add_file("/v/a", 10, 1000);
  // Vectors may sit under the negated id of a file. The one at -id still has its file and stays,
  // while -999 belongs to none and goes.
  exec("INSERT INTO chunks(file, n, vector) VALUES (-" + std::to_string(id) + ", 0, x'00'), (-999, 0, x'00')");
  ASSERT_TRUE(delete_orphan_chunks(*store));
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 1);

  exec("DELETE FROM files");
  exec("INSERT INTO files(path, size, modified, embedded, partial) VALUES ('/r/failed', 1, 1, 0, NULL), "
       "('/r/old', 1, 1, 3, 0), ('/r/recent', 1, 1, 3, 500), ('/r/done', 1, 1, 1, NULL)");
  // With 1000 given, the failed row (embedded 0) and the one with partial 0 are set back to NULL.
  // Partial 500 is too recent and keeps its 3, and the finished row is not touched.
  ASSERT_TRUE(retry_failed_embeddings(*store, 1000));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE embedded IS NULL"), 2);
  EXPECT_EQ(count("SELECT embedded FROM files WHERE path = '/r/recent'"), 3);
}

TEST(PathsOutsideRoots, KeepsWhatOfflineRootsHoldAndHistory) {
  KnownFiles known{{"/gone", {}},          {"/seen", {0, 0, false, true}}, {"git:/r/@history/abc", {}},
                   {"/mnt/disk/a", {}},    {"/mnt/disk", {}},              {"/mnt/diskx/b", {}}};
  // /mnt/disk/a is kept because it lies beneath the root. The root's own path does not count as
  // beneath it, and /mnt/diskx/b shares only the spelling, so both are returned.
  auto outside = paths_outside_roots(known, root_range_keys({"/mnt/disk"}));
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"/gone", "/mnt/disk", "/mnt/diskx/b"}));
}

TEST_F(UpkeepTest, CompactionSwitchesToIncrementalOnce) {
  ASSERT_TRUE(compact_store(*store));
  // SQLite reports 2 for incremental auto-vacuum. The second call must then succeed on a store
  // already in that mode.
  EXPECT_EQ(count("PRAGMA auto_vacuum"), 2);
  ASSERT_TRUE(compact_store(*store));
}

}  // namespace
}  // namespace quendral
