/*
 * Checks the lower layer of the store: path keys and key ranges, meta values, folder sums,
 * transactions and the statement cache. Paths are compared as plain text, so a folder's contents
 * are selected by a low and a high key. Calls that take a connection run under a lock the test
 * holds; those that take the store itself are made outside it.
 */
#include "core/store/search_store.h"

#include <gtest/gtest.h>

#include "core/store/store_keys.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

// Doubled slashes, inner dots and a trailing slash vanish, but a leading dot stays and so does
// "..", which can't be resolved from the text alone when links are involved. Bytes that are not
// UTF-8 give no key.
TEST(StorePathKey, RebuildsThePathFromItsComponents) {
  struct Case {
    const char* path;
    std::optional<std::string> key;
  } cases[] = {
      {"/home//a/./b/", "/home/a/b"},
      {"/", "/"},
      {"/a/../b", "/a/../b"},
      {"./x//y", "./x/y"},
      {"/a/\xff", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(store_path_key(c.path), c.key) << c.path;
}

TEST(PathRangeKeys, SelectExactlyWhatLiesBelowTheFolder) {
  EXPECT_EQ(path_range_keys("/home/a/"), (KeyRange{"/home/a/", "/home/a0"}));
  EXPECT_EQ(path_range_keys("/home/a"), (KeyRange{"/home/a/", "/home/a0"}));
  EXPECT_EQ(path_range_keys("/"), (KeyRange{"/", "0"}));
  const KeyRange r = path_range_keys("/home/a");
  // '0' is the byte right after '/', so the open range from /home/a/ to /home/a0 holds just the
  // paths that begin with /home/a/. /home/a-b sorts below it because '-' comes before '/', and
  // /home/ab/x above it because 'b' comes after '0'.
  const auto inside = [&](std::string p) { return p > r.low && p < r.high; };
  EXPECT_TRUE(inside("/home/a/b/c"));
  EXPECT_FALSE(inside("/home/ab/x"));
  EXPECT_FALSE(inside("/home/a"));
  EXPECT_FALSE(inside("/home/a-b"));
  EXPECT_EQ(root_range_keys({"/x", "/y/"}), (std::vector<KeyRange>{{"/x/", "/x0"}, {"/y/", "/y0"}}));
  EXPECT_TRUE(root_range_keys({}).empty());
}

class StoreAccess : public testing::StoreTest {};

TEST_F(StoreAccess, MetaValuesAreWrittenReadAndDeleted) {
  {
    auto c = lock_store(*store);
    EXPECT_FALSE(store_meta_get(*c, "never").has_value());
    ASSERT_TRUE(store_meta_set(*c, "k", "v1"));
    ASSERT_TRUE(store_meta_set(*c, "k", "v2"));
    EXPECT_EQ(store_meta_get(*c, "k"), "v2");
  }
  // An empty value deletes the key, and deleting one that is already gone succeeds as well.
  ASSERT_TRUE(store_meta_put(*store, "k", std::nullopt));
  ASSERT_TRUE(store_meta_put(*store, "k", std::nullopt));
  auto c = lock_store(*store);
  EXPECT_FALSE(store_meta_get(*c, "k").has_value());
}

TEST_F(StoreAccess, UserTextIsBoundNeverSpliced) {
  // Spliced into a statement, the quote would end the literal and the rest would run as SQL. The
  // prepare at the end fails if the table is gone.
  const std::string hostile = "x'); DROP TABLE files; --";
  ASSERT_TRUE(store_meta_put(*store, hostile, "it's \"quoted\""));
  auto c = lock_store(*store);
  EXPECT_EQ(store_meta_get(*c, hostile), "it's \"quoted\"");
  EXPECT_TRUE(c->prepare("SELECT count(*) FROM files"));
}

TEST_F(StoreAccess, WhisperRateParsesItsNumber) {
  EXPECT_FALSE(whisper_rate(*store).has_value());
  ASSERT_TRUE(store_meta_put(*store, "whisper_rate", "0.75"));
  EXPECT_EQ(whisper_rate(*store), 0.75);
  ASSERT_TRUE(store_meta_put(*store, "whisper_rate", "fast"));
  // Text that is not a number reads as no rate, not as 0.
  EXPECT_FALSE(whisper_rate(*store).has_value());
}

TEST_F(StoreAccess, SumsUnderAFolderLeaveArchiveMembersOut) {
  add_file("/d/a", 100);
  add_file("/d/sub/b", 20);
  add_file("/d", 1);
  add_file("/dx/c", 7);
  exec("INSERT INTO files(path, size, modified, inside) VALUES ('/d/a/member', 5000, 1, 1);"
       "INSERT INTO skipped VALUES ('/d/big', 900, 9);");
  auto c = lock_store(*store);
  // Adding up 1 for a row turns the second sum into a file count. Only /d/a and /d/sub/b count,
  // 100 + 20: /d and /dx/c are outside the range and the member has inside set.
  auto files = sum_under_folder(*c, path_range_keys("/d"), "files", "size", "1");
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::pair<std::int64_t, std::int64_t>{120, 2}));
  auto skipped = sum_under_folder(*c, path_range_keys("/d"), "skipped", "bytes", "files");
  EXPECT_EQ(*skipped, (std::pair<std::int64_t, std::int64_t>{900, 9}));
  EXPECT_EQ(*sum_under_folder(*c, path_range_keys("/empty"), "files", "size", "1"),
            (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(skipped_totals(*c, "/d/big"), (FolderTotals{900, 9}));
  // Only a row for that very path counts, not a skipped folder further down.
  EXPECT_FALSE(skipped_totals(*c, "/d").has_value());
  EXPECT_FALSE(skipped_totals(*c, "/d/\xff").has_value());
}

TEST_F(StoreAccess, AFailedTransactionLeavesNothingBehind) {
  auto c = lock_store(*store);
  Status failed = in_transaction(*c, [](StoreConnection& conn) -> Status {
    if (Status s = conn.exec("INSERT INTO meta VALUES ('a', '1')"); !s) return s;
    // The first insert has already succeeded when this one fails, so finding no key a afterwards
    // shows it was rolled back.
    return conn.exec("INSERT INTO no_such_table VALUES (1)");
  });
  EXPECT_FALSE(failed);
  EXPECT_FALSE(c->in_transaction());
  EXPECT_FALSE(store_meta_get(*c, "a").has_value());
  ASSERT_TRUE(in_transaction(*c, [](StoreConnection& conn) { return conn.exec("INSERT INTO meta VALUES ('b', '2')"); }));
  EXPECT_EQ(store_meta_get(*c, "b"), "2");
}

// A statement that may fail halfway keeps what it changed of the pages
// before it, to undo only itself; megabytes of that go to a temporary file.
TEST_F(StoreAccess, AStatementRewritingMegabytesInsideATransactionIsKept) {
  // UNIQUE means the update below could fail at a later row, which is why SQLite must be able to
  // undo the statement alone. 8000 bodies of 1000 hex digits make about 8 MB.
  exec("CREATE TABLE wide(n INTEGER PRIMARY KEY, body TEXT UNIQUE)");
  exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 8000) "
       "INSERT INTO wide SELECT n, hex(randomblob(500)) FROM k");
  auto c = lock_store(*store);
  Status done = in_transaction(*c, [](StoreConnection& conn) -> Status {
    if (Status s = conn.exec("INSERT INTO meta VALUES ('a', '1')"); !s) return s;
    return conn.exec("UPDATE wide SET body = body || 'x'");
  });
  ASSERT_TRUE(done) << done.error().debug_text();
  // x is no hex digit, so only rewritten bodies can end in it.
  EXPECT_EQ(testing::sql_int(*c, "SELECT count(*) FROM wide WHERE body LIKE '%x'"), 8000);
  EXPECT_EQ(store_meta_get(*c, "a"), "1");
}

TEST_F(StoreAccess, CachedStatementsAreReusedAndReset) {
  auto c = lock_store(*store);
  for (int i = 0; i < 40; ++i) {
    // More distinct statements than the cache keeps, each used twice.
    const std::string key = "k" + std::to_string(i % 20);
    ASSERT_TRUE(store_meta_set(*c, key, std::to_string(i)));
    EXPECT_EQ(store_meta_get(*c, key), std::to_string(i));
    // Rounds 5 and 25 both run SELECT 5. A statement handed out again without a reset could not
    // take new values or start from its first row.
    EXPECT_TRUE(query_int(*c, "SELECT " + std::to_string(i % 20)).has_value());
  }
  EXPECT_FALSE(query_int(*c, "SELECT nothing FROM nowhere").has_value());
}

}  // namespace
}  // namespace quendral
