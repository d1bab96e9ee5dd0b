/*
 * Checks what open_store does to the database file it is given: a missing one, one of an older,
 * equal or newer version, and one that is no database. Most tests plant a state through a plain
 * connection, close it, call open_store, and then read the file through another plain connection,
 * so what they compare is what stayed on disk. The figures a store holds in memory are read from
 * the returned store instead. Each test works in a scratch directory of its own, so no state
 * passes between them.
 */
#include "core/store/open_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::ScratchDir;
using testing::sql_exec;
using testing::sql_int;
using testing::sql_text;

// Opens the file without open_store, so no table, version or journal mode is changed on the way.
// That lets a test plant an old or foreign state, and later see exactly what open_store left.
StoreConnection raw(const std::filesystem::path& file) {
  auto c = StoreConnection::open(file);
  EXPECT_TRUE(c);
  return std::move(*c);
}

// One line for each table, index and trigger, in name order, so two snapshots compare as plain
// strings. SQLite stores no SQL text for the indexes it makes itself for UNIQUE or PRIMARY KEY;
// without the coalesce, that NULL would turn the whole line into NULL.
std::string schema(StoreConnection& c) {
  std::string out;
  auto s = c.prepare("SELECT type || ' ' || name || ': ' || coalesce(sql, '') FROM sqlite_master ORDER BY name");
  while (true) {
    auto row = s->step();
    if (!row || !*row) break;
    out += s->text_at(0) + "\n";
  }
  return out;
}

// The rows come back sorted by key as `key=value;`, so one string comparison also catches a row
// too many.
std::string meta(StoreConnection& c) {
  std::string out;
  auto s = c.prepare("SELECT key || '=' || value FROM meta ORDER BY key");
  while (true) {
    auto row = s->step();
    if (!row || !*row) break;
    out += s->text_at(0) + ";";
  }
  return out;
}

TEST(OpenStore, MakesANewStoreAtVersionSix) {
  ScratchDir dir;
  const auto file = dir / "search.db";
  {
    auto store = open_store(file);
    ASSERT_TRUE(store) << store.error().debug_text();
    EXPECT_EQ((*store)->renew.load(), 0u);
    EXPECT_EQ((*store)->ms_per_passage.load(), 0u);
  }
  // Only the owner may read or write the store file.
  EXPECT_EQ(testing::mode_of(file), 0600u);
  StoreConnection c = raw(file);
  EXPECT_EQ(sql_int(c, "PRAGMA user_version"), 6);
  // WAL mode is recorded in the database file, so a new connection reports it without having set
  // it.
  EXPECT_EQ(sql_text(c, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sql_int(c, "PRAGMA auto_vacuum"), 2);  // incremental
  for (const char* name : {"files", "files_size", "text", "skipped", "hashes", "roots", "meta", "chunks", "errors",
                           "transcripts", "positions", "positions_file", "slow", "files_path_size",
                           "files_unembedded", "files_unread"}) {
    auto s = c.prepare("SELECT count(*) FROM sqlite_master WHERE name = ?1");
    s->bind_text(1, name);
    ASSERT_TRUE(*s->step());
    EXPECT_EQ(s->int_at(0), 1) << name;
  }
  // Every migration column, in the order a new store ends with.
  EXPECT_TRUE(c.prepare("SELECT id, path, size, modified, has_text, embedded, whole, inside, cloud, settled, partial "
                        "FROM files"));
  // Preparing is enough to prove the columns exist: SQLite resolves column names at that point and
  // refuses an unknown one, so no row is needed.
  EXPECT_TRUE(c.prepare("SELECT file, n, vector, passage, heading, starts FROM chunks"));
  // The passage scheme is the only row a new store records. There is no `renew` or
  // `ms_per_passage` yet, and both figures were 0 in memory above.
  EXPECT_EQ(meta(c), "passages=4;");

  // A second opening must change nothing, neither the SQL text of any table, index or trigger nor
  // a row of `meta`.
  const std::string before = schema(c) + meta(c);
  ASSERT_TRUE(open_store(file));
  EXPECT_EQ(schema(c) + meta(c), before);
}

TEST(OpenStore, AnOlderStoreIsRebuiltButKeepsItsTranscripts) {
  ScratchDir dir;
  const auto file = dir / "search.db";
  {
    StoreConnection c = raw(file);
    // Version 3 with a `files` table that lacks the later columns. The row '/a' must be gone after
    // the rebuild, while the transcript, which came from no rebuilt table, must survive with its
    // text.
    sql_exec(c, "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT, size INTEGER, modified INTEGER); "
                "INSERT INTO files(path, size, modified) VALUES ('/a', 1, 1); "
                "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL); "
                "INSERT INTO meta VALUES ('passages', '4'); "
                "CREATE TABLE transcripts(path TEXT PRIMARY KEY, size INTEGER NOT NULL, modified INTEGER NOT NULL, "
                "length INTEGER, done INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '', finished INTEGER NOT "
                "NULL DEFAULT 0, asked INTEGER NOT NULL); "
                "INSERT INTO transcripts(path, size, modified, asked, text, finished) VALUES ('/talk.mp3', 5, 6, 7, "
                "'hello', 1); "
                "PRAGMA user_version=3;");
  }
  ASSERT_TRUE(open_store(file));
  StoreConnection c = raw(file);
  EXPECT_EQ(sql_int(c, "PRAGMA user_version"), 6);
  EXPECT_EQ(sql_int(c, "SELECT count(*) FROM files"), 0);
  EXPECT_EQ(sql_text(c, "SELECT text FROM transcripts WHERE path = '/talk.mp3'"), "hello");
  // The rebuilt files table has every column.
  EXPECT_TRUE(c.prepare("SELECT partial, inside FROM files"));
}

// Also its journal and its mode: a store in the rollback journal of an
// older SQLite default stays in it.
TEST(OpenStore, ANewerStoreIsLeftAsItIs) {
  for (const std::string journal : {"wal", "delete"}) {
    ScratchDir dir;
    const auto file = dir / "search.db";
    {
      StoreConnection c = raw(file);
      // The plain `path TEXT` column and the integer key need no automatic index, so sqlite_master
      // holds exactly one entry. The count of 1 at the end therefore shows that no table, index or
      // trigger was added.
      sql_exec(c, "PRAGMA journal_mode=" + journal +
                      "; CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT); "
                      "INSERT INTO files(path) VALUES ('/kept'); PRAGMA user_version=7;");
    }
    // Set explicitly, so that the umask plays no part and the mode differs from the 0600 a new
    // store gets. Had open_store tightened the mode before reading the version, the check below
    // would show it.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    auto store = open_store(file);
    ASSERT_FALSE(store);
    EXPECT_EQ(render(store.error()),
              "made by a newer Quendral (store version 7, this one reads 6): kept as it is; update Quendral to "
              "search inside files");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << journal;
    StoreConnection c = raw(file);
    EXPECT_EQ(sql_text(c, "PRAGMA journal_mode"), journal);
    EXPECT_EQ(sql_int(c, "PRAGMA user_version"), 7);
    EXPECT_EQ(sql_text(c, "SELECT path FROM files"), "/kept");
    EXPECT_EQ(sql_int(c, "SELECT count(*) FROM sqlite_master"), 1);
  }
}

// The version is already 6, so the number alone cannot tell that columns are missing. The row '/a'
// must still be there afterwards: the table is extended in place, not rebuilt.
TEST(OpenStore, MissingColumnsAreAddedOneByOne) {
  ScratchDir dir;
  const auto file = dir / "search.db";
  {
    StoreConnection c = raw(file);
    // A store of version 6 from before `inside`, `cloud`, `settled` and
    // `partial`, with the path index of its day.
    sql_exec(c, "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, "
                "modified INTEGER NOT NULL, has_text INTEGER, embedded INTEGER, whole INTEGER); "
                "CREATE INDEX files_path_size ON files(path, size); "
                "INSERT INTO files(path, size, modified) VALUES ('/a', 1, 2); PRAGMA user_version=6;");
  }
  ASSERT_TRUE(open_store(file));
  StoreConnection c = raw(file);
  EXPECT_TRUE(c.prepare("SELECT inside, cloud, settled, partial FROM files"));
  // SQLite keeps the text of the CREATE statement, so this shows that the index of the same name
  // was replaced by the one limited to rows where `inside` is NULL.
  EXPECT_EQ(sql_text(c, "SELECT sql FROM sqlite_master WHERE name = 'files_path_size'"),
            "CREATE INDEX files_path_size ON files(path, size, inside) WHERE inside IS NULL");
  EXPECT_EQ(sql_int(c, "SELECT count(*) FROM files"), 1);
}

// A store from before keeps its hashing-record triggers under their old
// names until it is opened: then they are replaced, and the records still go
// with every change to a file row's identity or to a hash, and with no other.
TEST(OpenStore, HashingRecordsGoWithChangesToFilesAndHashes) {
  ScratchDir dir;
  const auto file = dir / "search.db";
  ASSERT_TRUE(open_store(file));
  {
    StoreConnection c = raw(file);
    std::string older;
    // Takes away the six triggers the first opening made and puts two under old names in their
    // place. The next opening must then remove those two and make all six again, which the exact
    // list of names checks.
    for (const char* name : {"files_added", "files_changed", "files_gone", "hashes_added", "hashes_changed",
                             "hashes_gone"})
      older += std::string("DROP TRIGGER ") + name + "_clears_hashing; ";
    older +=
        "CREATE TRIGGER files_added_unhashed AFTER INSERT ON files BEGIN "
        "DELETE FROM meta WHERE key IN ('hashing_waits', 'hashes_match_files'); END; "
        "CREATE TRIGGER hashes_gone_unhashed AFTER DELETE ON hashes BEGIN "
        "DELETE FROM meta WHERE key IN ('hashing_waits', 'hashes_match_files'); END;";
    sql_exec(c, older);
  }
  ASSERT_TRUE(open_store(file));
  StoreConnection c = raw(file);
  EXPECT_EQ(sql_text(c, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' "
                        "ORDER BY name)"),
            "files_added_clears_hashing files_changed_clears_hashing files_gone_clears_hashing "
            "hashes_added_clears_hashing hashes_changed_clears_hashing hashes_gone_clears_hashing");
  // The rows for '/k' must exist before the cases run, because a row trigger does not fire for an
  // UPDATE that matches no row.
  sql_exec(c, "INSERT INTO files(path, size, modified) VALUES ('/k', 1, 1); "
              "INSERT INTO hashes(path, size, modified, hash) VALUES ('/k', 1, 1, 'h')");
  // The order matters, since the cases share one store: '/n' is inserted into `files` and into
  // `hashes` before the cases that delete it from each.
  struct Case {
    const char* change;
    bool clears;
  } cases[] = {
      {"INSERT INTO files(path, size, modified) VALUES ('/n', 1, 1)", true},
      {"UPDATE files SET size = 2 WHERE path = '/k'", true},
      {"UPDATE files SET cloud = 1 WHERE path = '/k'", true},
      {"UPDATE files SET has_text = 1, embedded = 1 WHERE path = '/k'", false},
      {"DELETE FROM files WHERE path = '/n'", true},
      {"INSERT INTO hashes(path, size, modified, hash) VALUES ('/n', 1, 1, 'h')", true},
      {"UPDATE hashes SET hash = 'g' WHERE path = '/k'", true},
      {"DELETE FROM hashes WHERE path = '/n'", true},
      {"INSERT INTO meta VALUES ('other', 'x')", false},
  };
  for (const Case& k : cases) {
    // Puts both records back before each change, as the case before may have cleared them.
    // Afterwards the count is 0 or 2: they go together or stay together.
    sql_exec(c, "INSERT OR REPLACE INTO meta VALUES ('hashing_waits', '5'), ('hashes_match_files', '1')");
    sql_exec(c, k.change);
    EXPECT_EQ(sql_int(c, "SELECT count(*) FROM meta WHERE key IN ('hashing_waits', 'hashes_match_files')"),
              k.clears ? 0 : 2)
        << k.change;
  }
}

TEST(OpenStore, AnOlderPassageSchemeQueuesEveryFileForNewVectors) {
  struct Case {
    const char* stored;
    bool renewed;
  } cases[] = {{"3", true}, {"04", true}, {"x", true}, {"4", false}, {"12", false}, {"+5", false}};
  for (const auto& k : cases) {
    ScratchDir dir;
    const auto file = dir / "search.db";
    {
      ASSERT_TRUE(open_store(file));
      StoreConnection c = raw(file);
      // Of 140 files, the first 100 are marked as embedded and 40 are not. A renewal must
      // therefore record 100, the files that lose their vectors, and not 140.
      sql_exec(c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 140) "
                  "INSERT INTO files(path, size, modified, has_text, embedded) "
                  "SELECT '/f' || i, 1, 1, 1, CASE WHEN i <= 100 THEN 1 END FROM n; "
                  "INSERT INTO chunks(file, n, vector) VALUES (1, 0, x'00'); "
                  "INSERT INTO meta VALUES ('ms_per_passage', 'abc');");
      auto s = c.prepare("UPDATE meta SET value = ?1 WHERE key = 'passages'");
      ASSERT_TRUE(s->bind_text(1, k.stored).run());
    }
    auto store = open_store(file);
    ASSERT_TRUE(store);
    // The planted 'abc' is no number and reads as 0, whichever passage scheme is stored.
    EXPECT_EQ((*store)->ms_per_passage.load(), 0u);
    StoreConnection c = raw(file);
    if (k.renewed) {
      EXPECT_EQ(sql_int(c, "SELECT count(*) FROM chunks"), 0) << k.stored;
      EXPECT_EQ(sql_int(c, "SELECT count(*) FROM files WHERE embedded IS NOT NULL"), 0) << k.stored;
      EXPECT_EQ(sql_text(c, "SELECT value FROM meta WHERE key = 'passages'"), "4") << k.stored;
      EXPECT_EQ(sql_text(c, "SELECT value FROM meta WHERE key = 'renew'"), "100") << k.stored;
      EXPECT_EQ((*store)->renew.load(), 100u) << k.stored;
    } else {
      EXPECT_EQ(sql_int(c, "SELECT count(*) FROM chunks"), 1) << k.stored;
      // A kept scheme is not rewritten to 4 either: 12 and +5 stay as they were stored.
      EXPECT_EQ(sql_text(c, "SELECT value FROM meta WHERE key = 'passages'"), k.stored);
      EXPECT_EQ((*store)->renew.load(), 0u) << k.stored;
    }
  }
}

TEST(OpenStore, ReadsTheFiguresKeptInMeta) {
  ScratchDir dir;
  const auto file = dir / "search.db";
  ASSERT_TRUE(open_store(file));
  {
    StoreConnection c = raw(file);
    // A leading plus sign is accepted, so '+12' reads as 12. The passage scheme is current here,
    // so `renew` is read back as 7 and not counted anew.
    sql_exec(c, "INSERT INTO meta VALUES ('ms_per_passage', '+12'); INSERT INTO meta VALUES ('renew', '7');");
  }
  auto store = open_store(file);
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->ms_per_passage.load(), 12u);
  EXPECT_EQ((*store)->renew.load(), 7u);
}

TEST(OpenStore, AFileThatIsNoDatabaseFailsWithSqlitesText) {
  ScratchDir dir;
  const auto file = dir / "search.db";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // An SQLite file begins with a fixed 16-byte string, so this text is refused as soon as SQLite
    // reads the header.
    std::fputs("this is not a database, just some text that fills the header and then some", f);
    std::fclose(f);
  }
  auto store = open_store(file);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().msg().key, "store.database");
  // Looks for SQLite's own words inside the rendered message, so the text around them may change
  // freely.
  EXPECT_NE(render(store.error()).find("not a database"), std::string::npos) << render(store.error());
}

}  // namespace
}  // namespace quendral
