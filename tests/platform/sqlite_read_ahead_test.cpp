/*
 * Checks that a database read through the read-ahead layer gives the same answers as through
 * SQLite's own file layer, and needs far fewer read calls when its pages lie in file order. Each
 * test builds a scratch database with rows_of and make_database, then runs the same statements
 * through answers twice, once with a null layer name and once with the name from
 * sqlite_read_ahead_vfs. The texts are compared whole, so an error counts as an answer too. The
 * blobs are random, so both runs must read the same file.
 */
#include "core/platform/sqlite_read_ahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/platform/sqlite_library.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

const SqliteLibrary& lib() {
  Result<const SqliteLibrary*> loaded = sqlite_library();
  if (!loaded) std::abort();
  return **loaded;
}

// Runs the statements on a new database at `path`.
void make_database(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(lib().sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc = lib().sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the message. The check waits until after the close, so a
  // failing statement leaves no open handle.
  const std::string said = error != nullptr ? error : "";
  lib().sqlite3_free(error);
  lib().sqlite3_close_v2(db);
  ASSERT_EQ(rc, SQLITE_OK) << said;
}

// The rows of each statement on the database opened read-only and immutable
// through `vfs` (null: SQLite's own layer), one line a row, or the error
// that ended a statement.
std::string answers(const fs::path& path, const char* vfs, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + path.string() + "?immutable=1";
  if (lib().sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs) != SQLITE_OK) {
    // A failed open still leaves a handle to close, unless memory ran out, and its message must be
    // copied before the close.
    const std::string said = db != nullptr ? lib().sqlite3_errmsg(db) : "no memory";
    lib().sqlite3_close_v2(db);
    return "open: " + said;
  }
  std::string out;
  for (const std::string& sql : statements) {
    sqlite3_stmt* stmt = nullptr;
    int rc = lib().sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = lib().sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int i = 0; i < lib().sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(lib().sqlite3_column_text(stmt, i));
        out += text != nullptr ? text : "NULL";
        out += '|';
      }
      out += '\n';
      // Back to SQLITE_OK so that the loop steps again. It ends with SQLITE_DONE after the last
      // row; after a failed prepare it never steps.
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) out += "error: " + std::string(lib().sqlite3_errmsg(db)) + "\n";
    lib().sqlite3_finalize(stmt);
  }
  lib().sqlite3_close_v2(db);
  return out;
}

// The read system calls this process has made.
long long read_calls() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char line[128];
  long long calls = -1;
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::strncmp(line, "syscr:", 6) == 0) calls = std::atoll(line + 6);
  std::fclose(io);
  return calls;
}

const std::vector<std::string> kStatements = {
    "SELECT count(*), sum(length(b)), total(id) FROM t",
    "SELECT id, hex(b) FROM t ORDER BY id LIMIT 2",
    "SELECT count(*) FROM t WHERE k > 500",
    "PRAGMA integrity_check",
};

std::string rows_of(const char* page_size, const char* order) {
  // The page size takes effect because it is set before the first table is created. k runs through
  // 0 to 999 four times, and the blobs are 150 to 239 bytes long.
  return std::string("PRAGMA page_size = ") + page_size +
         "; CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, b BLOB); CREATE INDEX t_k ON t(k);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
         "INSERT INTO t SELECT " + order + ", i % 1000, randomblob(150 + i % 90) FROM n;";
}

TEST(SqliteReadAhead, AnswersAreThoseOfSqlitesOwnLayerWhateverThePagesAndTheirOrder) {
  const char* layer = sqlite_read_ahead_vfs(lib());
  // A null name would make answers use SQLite's own layer, and the comparison would hold without
  // testing anything.
  ASSERT_NE(layer, nullptr);
  testing::ScratchDir dir;
  struct Case {
    const char* name;
    const char* page_size;
    const char* order;  // the rowid of the i-th row written
  };
  // 7919 and 100003 share no factor, so the scattered rowids stay distinct: row 12 gets 95028, row
  // 13 wraps round to 2944. A page of 65536 bytes is as large as 16 pages of 4096.
  for (const Case& c : {Case{"in_order", "4096", "i"}, Case{"scattered", "4096", "(i * 7919) % 100003"},
                        Case{"small_pages", "512", "i"}, Case{"pages_of_a_run", "65536", "i"}}) {
    SCOPED_TRACE(c.name);
    const fs::path db = dir / (std::string(c.name) + ".db");
    make_database(db, rows_of(c.page_size, c.order));
    const std::string own = answers(db, nullptr, kStatements);
    EXPECT_NE(own.find("4000|"), std::string::npos) << own;
    EXPECT_TRUE(own.ends_with("ok|\n")) << own;
    EXPECT_EQ(answers(db, layer, kStatements), own);
  }
}

TEST(SqliteReadAhead, ADatabaseCutShortReadsAsItDoesWithoutTheLayer) {
  const char* layer = sqlite_read_ahead_vfs(lib());
  ASSERT_NE(layer, nullptr);
  testing::ScratchDir dir;
  const fs::path db = dir / "cut.db";
  make_database(db, rows_of("4096", "i"));
  const std::string whole = answers(db, nullptr, kStatements);
  // Cut in the middle of a page, past the first run, and within the first:
  // SQLite reads the missing bytes as zeros.
  for (const std::uintmax_t size : {fs::file_size(db) - 1000, std::uintmax_t{4096 * 9 + 100}}) {
    fs::resize_file(db, size);
    SCOPED_TRACE(size);
    const std::string own = answers(db, nullptr, kStatements);
    EXPECT_NE(own, whole);
    EXPECT_EQ(answers(db, layer, kStatements), own);
  }
}

TEST(SqliteReadAhead, PagesInFileOrderAreReadInRuns) {
  const char* layer = sqlite_read_ahead_vfs(lib());
  ASSERT_NE(layer, nullptr);
  testing::ScratchDir dir;
  const fs::path db = dir / "count.db";
  make_database(db, rows_of("4096", "i"));
  // NOT INDEXED keeps SQLite from counting in the smaller index t_k, so that the pages of the
  // table are read.
  const std::vector<std::string> count = {"SELECT count(*) FROM t NOT INDEXED"};
  long long before = read_calls();
  const std::string own = answers(db, nullptr, count);
  const long long own_calls = read_calls() - before;
  before = read_calls();
  EXPECT_EQ(answers(db, layer, count), own);
  const long long layer_calls = read_calls() - before;
  if (before < 0) GTEST_SKIP() << "no /proc/self/io";
  // Some 250 pages: one call a page alone, one a run of 16 through the layer.
  EXPECT_GT(own_calls, 200);
  // Against 250 calls without the layer, up to 49 pass; runs of 16 pages need about 16.
  EXPECT_LT(layer_calls * 5, own_calls) << layer_calls << " read calls through the layer, " << own_calls << " without";
}

}  // namespace
}  // namespace quendral
