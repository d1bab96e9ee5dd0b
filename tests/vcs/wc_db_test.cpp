/*
 * Checks how a wc.db is opened read-only and what is read from it, using small databases made here
 * with plain SQL instead of svn. make_db writes a file at the place where a working copy keeps it,
 * then open_wc_db or svn_repository_root looks at it. A refused database gives a null handle or no
 * root, not a crash or a guess.
 */
#include "core/vcs/wc_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform/sqlite_library.h"
#include "tests/support/scratch.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;

// A database made with the given SQL, at `path`.
void make_db(const fs::path& path, const std::string& sql) {
  fs::create_directories(path.parent_path());
  const SqliteLibrary& lib = **sqlite_library();
  sqlite3* db = nullptr;
  // The CREATE flag is needed because the file does not exist yet, and SQLite does not make the
  // folder above it.
  ASSERT_EQ(lib.sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(lib.sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  lib.sqlite3_free(error);
  lib.sqlite3_close_v2(db);
}

// The nodes table is left out here so that a case can put a view, an index or a differently
// spelled table under that name.
constexpr const char* kTables =
    "CREATE TABLE repository (id INTEGER PRIMARY KEY, root TEXT, uuid TEXT);"
    "CREATE TABLE actual_node (local_relpath TEXT, properties BLOB, conflict_data BLOB, tree_conflict_data TEXT);";
constexpr const char* kNodes =
    "CREATE TABLE nodes (local_relpath TEXT, op_depth INTEGER, presence TEXT, kind TEXT, translated_size INTEGER,"
    " last_mod_time INTEGER, checksum TEXT, properties BLOB, repos_path TEXT, revision INTEGER);";

TEST(WcDb, OpensOnlyRealTablesAndOneRepository) {
  testing::ScratchDir dir;
  const struct {
    const char* name;
    std::string sql;
    bool opens;
    std::optional<std::string> root;
  } cases[] = {
      {"plain", std::string(kTables) + kNodes + "INSERT INTO repository VALUES (1, 'svn://h/r/', 'u');", true,
       "svn://h/r/"},
      {"capital", std::string(kTables) + "CREATE TABLE NODES (local_relpath TEXT);" +
                      "INSERT INTO repository VALUES (1, 'file:///r', 'u');",
       true, "file:///r"},
      {"view", std::string(kTables) + "CREATE TABLE real_nodes (local_relpath TEXT);"
                                      "CREATE VIEW nodes AS SELECT * FROM real_nodes;",
       false, std::nullopt},
      {"index", std::string(kTables) + "CREATE TABLE nodes_t (x TEXT); CREATE INDEX nodes ON nodes_t (x);", false,
       std::nullopt},
      {"two roots", std::string(kTables) + kNodes + "INSERT INTO repository VALUES (1, 'svn://a', 'u');"
                                                    "INSERT INTO repository VALUES (2, 'svn://b', 'v');",
       true, std::nullopt},
      {"null root", std::string(kTables) + kNodes + "INSERT INTO repository VALUES (1, NULL, 'u');", true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path root = dir / c.name;
    make_db(root / ".svn" / "wc.db", c.sql);
    // The handle is a temporary, so the database is closed again before svn_repository_root opens
    // it.
    EXPECT_EQ(open_wc_db(root / ".svn" / "wc.db") != nullptr, c.opens) << c.name;
    EXPECT_EQ(svn_repository_root(root), c.root) << c.name;
  }

  // A link in wc.db's place is not followed for the root URL.
  fs::create_directories(dir / "linked" / ".svn");
  fs::create_symlink(dir / "plain" / ".svn" / "wc.db", dir / "linked" / ".svn" / "wc.db");
  EXPECT_EQ(svn_repository_root(dir / "linked"), std::nullopt);
}

TEST(WcDb, PathsWithSpacesAndHashesOpen) {
  testing::ScratchDir dir;
  // In a file: URI a # would start the fragment and a % an escape, so an unescaped path would name
  // another file.
  const fs::path root = dir / "a b#c%d";
  make_db(root / ".svn" / "wc.db", std::string(kTables) + kNodes + "INSERT INTO repository VALUES (1, 'svn://h', 'u');");
  EXPECT_EQ(svn_repository_root(root), "svn://h");
  // immutable=1 tells SQLite that the file will not change, so it takes no locks and looks for no
  // journal.
  EXPECT_EQ(wc_db_uri("/a b#c"), "file:/a%20b%23c?immutable=1&mode=ro");
  // A relative path gets a leading slash, so callers must pass an absolute one to reach the file
  // they mean.
  EXPECT_EQ(wc_db_uri("rel"), "file:/rel?immutable=1&mode=ro");
}

TEST(WcDb, CleanRelativePaths) {
  for (const char* clean : {"", "a", "a/b/c", "a b/.c"}) EXPECT_TRUE(is_clean_relpath(clean)) << clean;
  // An empty part, a dot part, an outer slash or a backslash makes a path unclean; the dot that
  // begins .c above does not.
  for (const char* unclean : {"/a", "a/", "a//b", "./a", "a/..", "a\\b"})
    EXPECT_FALSE(is_clean_relpath(unclean)) << unclean;
  // Built with its length, as the zero byte would otherwise end the string and leave the clean
  // path "a".
  EXPECT_FALSE(is_clean_relpath(std::string("a\0b", 3)));
}

TEST(WcDb, NothingIsWritten) {
  testing::ScratchDir dir;
  make_db(dir / ".svn" / "wc.db", std::string(kTables) + kNodes + "INSERT INTO repository VALUES (1, 'svn://h', 'u');");
  const auto before = fs::last_write_time(dir / ".svn" / "wc.db");
  auto db = open_wc_db(dir / ".svn" / "wc.db");
  ASSERT_TRUE(db);
  // The lookup makes SQLite really read the file, so the checks below cover more than an open and
  // a close.
  EXPECT_FALSE(svn_base_node(*db, "missing"));
  // Closed before the checks, so that they also see anything that closing would write.
  db.reset();
  EXPECT_EQ(fs::last_write_time(dir / ".svn" / "wc.db"), before);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / ".svn")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"wc.db"}) << "no journal or lock file";
}

}  // namespace
}  // namespace quendral::vcs
