#include "core/store/open_store.h"

#include "core/store/log_checkpointer.h"
#include "core/store/text_excerpt.h"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <string>
#include <string_view>

namespace quendral {
namespace {

// The tables of an older store, dropped when it is rebuilt; the
// transcription queue and its transcripts are kept.
constexpr std::string_view kDropBatch =
    "DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS text; DROP TABLE IF EXISTS skipped; "
    "DROP TABLE IF EXISTS hashes; DROP TABLE IF EXISTS roots; DROP TABLE IF EXISTS meta; "
    "DROP TABLE IF EXISTS chunks; DROP TABLE IF EXISTS errors; DROP TABLE IF EXISTS positions; "
    "DROP TABLE IF EXISTS slow;";

constexpr std::string_view kCreationBatch =
    "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, "
    "modified INTEGER NOT NULL, has_text INTEGER);\n"
    "             CREATE INDEX IF NOT EXISTS files_size ON files(size);\n"
    "             CREATE VIRTUAL TABLE IF NOT EXISTS text USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');\n"
    "             CREATE TABLE IF NOT EXISTS skipped(path TEXT PRIMARY KEY, bytes INTEGER NOT NULL, files INTEGER NOT "
    "NULL);\n"
    "             CREATE TABLE IF NOT EXISTS hashes(path TEXT PRIMARY KEY, size INTEGER NOT NULL, modified INTEGER NOT "
    "NULL, hash TEXT NOT NULL);\n"
    "             CREATE TABLE IF NOT EXISTS roots(path TEXT PRIMARY KEY, volume TEXT, inside TEXT, at TEXT NOT NULL);\n"
    "             CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "             CREATE TABLE IF NOT EXISTS chunks(file INTEGER NOT NULL, n INTEGER NOT NULL, vector BLOB NOT NULL, "
    "PRIMARY KEY(file, n));\n"
    "             CREATE TABLE IF NOT EXISTS errors(at INTEGER NOT NULL, path TEXT, what TEXT NOT NULL);\n"
    "             CREATE TABLE IF NOT EXISTS transcripts(path TEXT PRIMARY KEY, size INTEGER NOT NULL, modified INTEGER "
    "NOT NULL, length INTEGER, done INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '', finished INTEGER NOT "
    "NULL DEFAULT 0, asked INTEGER NOT NULL);\n"
    "             CREATE TABLE IF NOT EXISTS positions(hash INTEGER NOT NULL, file INTEGER NOT NULL, game INTEGER NOT "
    "NULL, PRIMARY KEY(hash, file, game)) WITHOUT ROWID;\n"
    "             CREATE INDEX IF NOT EXISTS positions_file ON positions(file);\n"
    "             CREATE TABLE IF NOT EXISTS slow(path TEXT PRIMARY KEY, size INTEGER NOT NULL, modified INTEGER NOT "
    "NULL);";

// A column added after the first stores: when the probe cannot be prepared
// the alteration runs. A step without a probe always runs.
struct Migration {
  std::string_view probe;
  std::string_view alteration;
};

// The body of the triggers that clear the hashing records.
#define QUENDRAL_CLEAR_HASHING \
  "DELETE FROM meta WHERE key = 'hashing_waits'; DELETE FROM meta WHERE key = 'hashes_match_files';"

constexpr std::array<Migration, 13> kMigrations{{
    {"SELECT embedded FROM files LIMIT 0", "ALTER TABLE files ADD COLUMN embedded INTEGER"},
    {"SELECT passage FROM chunks LIMIT 0", "ALTER TABLE chunks ADD COLUMN passage TEXT"},
    {"SELECT heading FROM chunks LIMIT 0", "ALTER TABLE chunks ADD COLUMN heading TEXT"},
    {"SELECT whole FROM files LIMIT 0", "ALTER TABLE files ADD COLUMN whole INTEGER"},
    {"SELECT starts FROM chunks LIMIT 0", "ALTER TABLE chunks ADD COLUMN starts INTEGER"},
    {"SELECT inside FROM files LIMIT 0",
     "ALTER TABLE files ADD COLUMN inside INTEGER; DROP INDEX IF EXISTS files_path_size;"},
    {"", "CREATE INDEX IF NOT EXISTS files_path_size ON files(path, size, inside) WHERE inside IS NULL"},
    {"SELECT cloud FROM files LIMIT 0", "ALTER TABLE files ADD COLUMN cloud INTEGER"},
    {"SELECT settled FROM files LIMIT 0", "ALTER TABLE files ADD COLUMN settled INTEGER"},
    {"SELECT partial FROM files LIMIT 0", "ALTER TABLE files ADD COLUMN partial INTEGER"},
    {"", "CREATE INDEX IF NOT EXISTS files_unembedded ON files(modified) WHERE has_text = 1 AND embedded IS NULL"},
    {"", "CREATE INDEX IF NOT EXISTS files_unread ON files(id) WHERE has_text IS NULL"},
    // The records of when duplicate candidates can next be hashed and of
    // hashes that all match their file rows go with every change that could
    // undo them. Each is deleted by its key on its own: a trigger deleting
    // both with `key IN (...)` built a temporary table for the list at every
    // row, a good part of the cost of adding the rows of a walk. Stores of
    // before keep those under their old names until they are dropped here.
    {"",
     "DROP TRIGGER IF EXISTS files_added_unhashed; DROP TRIGGER IF EXISTS files_changed_unhashed; "
     "DROP TRIGGER IF EXISTS files_gone_unhashed; DROP TRIGGER IF EXISTS hashes_added_unhashed; "
     "DROP TRIGGER IF EXISTS hashes_changed_unhashed; DROP TRIGGER IF EXISTS hashes_gone_unhashed; "
     "CREATE TRIGGER IF NOT EXISTS files_added_clears_hashing AFTER INSERT ON files BEGIN " QUENDRAL_CLEAR_HASHING
     " END; "
     "CREATE TRIGGER IF NOT EXISTS files_changed_clears_hashing AFTER UPDATE OF path, size, modified, inside, cloud "
     "ON files BEGIN " QUENDRAL_CLEAR_HASHING " END; "
     "CREATE TRIGGER IF NOT EXISTS files_gone_clears_hashing AFTER DELETE ON files BEGIN " QUENDRAL_CLEAR_HASHING
     " END; "
     "CREATE TRIGGER IF NOT EXISTS hashes_added_clears_hashing AFTER INSERT ON hashes BEGIN " QUENDRAL_CLEAR_HASHING
     " END; "
     "CREATE TRIGGER IF NOT EXISTS hashes_changed_clears_hashing AFTER UPDATE ON hashes BEGIN " QUENDRAL_CLEAR_HASHING
     " END; "
     "CREATE TRIGGER IF NOT EXISTS hashes_gone_clears_hashing AFTER DELETE ON hashes BEGIN " QUENDRAL_CLEAR_HASHING
     " END;"},
}};

#undef QUENDRAL_CLEAR_HASHING

Status run_migrations(StoreConnection& connection) {
  for (const Migration& step : kMigrations) {
    // A probe is only prepared, never stepped.
    if (!step.probe.empty() && connection.prepare(step.probe)) continue;
    if (Status altered = connection.exec(step.alteration); !altered) return altered;
  }
  return {};
}

Result<std::int64_t> read_user_version(StoreConnection& connection) {
  auto statement = connection.prepare("PRAGMA user_version");
  if (!statement) return statement.error();
  auto row = statement->step();
  if (!row) return row.error();
  if (!*row) return std::int64_t{0};
  return statement->int_at(0);
}

// The stored vectors follow the passage scheme "4" or a later one (a decimal
// number of 5 or more); anything else, "04" included, is older.
bool passage_scheme_is_current(const std::optional<std::string>& stored) {
  if (!stored) return false;
  if (*stored == kPassageScheme) return true;
  auto number = parse_store_number(*stored);
  return number && *number <= UINT32_MAX && *number >= 5;
}

// Vectors made under an older passage scheme are dropped and every file that
// had them is queued for the meaning pass again; "renew" counts those files.
Status renew_passages(StoreConnection& connection) {
  if (passage_scheme_is_current(store_meta_get(connection, "passages"))) return {};
  return in_transaction(connection, [](StoreConnection& c) -> Status {
    if (Status s = c.exec("UPDATE files SET embedded = NULL WHERE embedded IS NOT NULL"); !s) return s;
    const std::int64_t renewed = c.changes();
    if (Status s = c.exec("DELETE FROM chunks"); !s) return s;
    auto scheme = c.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('passages', ?1)");
    if (!scheme) return scheme.error();
    if (Status s = scheme->bind_text(1, kPassageScheme).run(); !s) return s;
    if (renewed > 0) {
      auto renew = c.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('renew', ?1)");
      if (!renew) return renew.error();
      if (Status s = renew->bind_text(1, std::to_string(renewed)).run(); !s) return s;
    }
    return {};
  });
}

}  // namespace

Result<std::shared_ptr<SearchStore>> open_store(const std::filesystem::path& file) {
  auto opened = StoreConnection::open(file);
  if (!opened) return opened.error();
  StoreConnection connection = std::move(*opened);
  // Until the schema is in place a lock held by another process is waited
  // for up to 5 seconds; from then on up to 10.
  connection.set_busy_timeout(5'000);

  // A store of a newer version is only read: its mode, journal and rows stay
  // as its own program left them.
  auto version = read_user_version(connection);
  if (!version) return version.error();
  if (*version > INT32_MAX || *version < INT32_MIN)
    return Error::message("store.database", {{"detail", "user_version out of range"}});
  if (*version > kStoreVersion)
    return Error::message("store.newer",
                          {{"found", std::to_string(*version)}, {"reads", std::to_string(kStoreVersion)}});

  (void)::chmod(file.c_str(), 0600);
  for (std::string_view pragma :
       {"PRAGMA auto_vacuum=INCREMENTAL", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    // journal_mode answers with a row; every pragma is stepped to its end.
    auto statement = connection.prepare(pragma);
    if (!statement) return statement.error();
    if (Status done = statement->run(); !done) return done.error();
  }

  if (*version < kStoreVersion) {
    if (Status dropped = connection.exec(kDropBatch); !dropped) return dropped.error();
    if (Status set = connection.exec("PRAGMA user_version=" + std::to_string(kStoreVersion)); !set)
      return set.error();
  }

  connection.set_busy_timeout(10'000);
  if (Status created = connection.exec(kCreationBatch); !created) return created.error();
  if (Status migrated = run_migrations(connection); !migrated) return migrated.error();
  if (Status renewed = renew_passages(connection); !renewed) return renewed.error();
  if (Status excerpts = add_text_excerpt(connection); !excerpts) return excerpts.error();

  const auto renew = store_meta_get(connection, "renew");
  const auto ms_per_passage = store_meta_get(connection, "ms_per_passage");

  auto store = std::make_shared<SearchStore>(file, std::move(connection));
  store->checkpointer = LogCheckpointer::start(file, store->connection);
  store->renew = renew ? parse_store_number(*renew).value_or(0) : 0;
  if (ms_per_passage) store->ms_per_passage = parse_store_number(*ms_per_passage).value_or(0);
  return store;
}

}  // namespace quendral
