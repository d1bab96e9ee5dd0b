#pragma once
// One SQLite connection of the search store and the statements run on it.
// Statements are prepared from fixed SQL with positional parameters ?1, ?2,
// ...; every value, and every path above all, is bound, never spliced into
// the text. The connection keeps up to 16 prepared statements for reuse.
//
// A connection is not safe for use from two threads at once: the store lock
// (search_store.h) serialises every use.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quendral {

struct SqliteLibrary;
class StatementCache;

// A prepared statement in use. Binding errors are kept and returned by the
// next step. When dropped, a statement from the cache is reset and goes back
// to it; any other is finalised.
class StoreStatement {
 public:
  StoreStatement(StoreStatement&& other) noexcept;
  StoreStatement& operator=(StoreStatement&&) = delete;
  StoreStatement(const StoreStatement&) = delete;
  ~StoreStatement();

  StoreStatement& bind_int(int index, std::int64_t value);
  StoreStatement& bind_real(int index, double value);
  StoreStatement& bind_text(int index, std::string_view text);
  StoreStatement& bind_blob(int index, std::string_view bytes);
  StoreStatement& bind_null(int index);

  // One step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps until the statement is done, for statements that return no rows.
  Status run();
  // Back to its start, to be bound and stepped again (a statement run once a
  // row of a long list, prepared once).
  StoreStatement& reset();

  bool is_null(int column) const;
  bool is_text(int column) const;
  std::int64_t int_at(int column) const;
  double real_at(int column) const;
  // A NULL column reads as the empty text.
  std::string text_at(int column) const;
  // The same without a copy, valid until the statement steps again.
  std::string_view text_view_at(int column) const;
  std::optional<std::string> optional_text_at(int column) const;
  std::optional<std::int64_t> optional_int_at(int column) const;
  std::string blob_at(int column) const;
  // The same without a copy, valid until the statement steps again.
  std::string_view blob_view_at(int column) const;

 private:
  friend class StoreConnection;
  StoreStatement(const SqliteLibrary* lib, sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache, std::string sql);
  Error last_error(int code) const;

  const SqliteLibrary* lib_;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_;  // null: finalised when dropped
  std::string sql_;
  std::optional<Error> bind_error_;
};

class StoreConnection {
 public:
  enum class Mode { ReadWriteCreate, ReadOnly };
  // Opens (and with ReadWriteCreate creates) the database file, URI names
  // allowed, without SQLite's own per-connection mutex.
  static Result<StoreConnection> open(const std::filesystem::path& file, Mode mode = Mode::ReadWriteCreate);

  StoreConnection(StoreConnection&& other) noexcept;
  StoreConnection& operator=(StoreConnection&& other) noexcept;
  StoreConnection(const StoreConnection&) = delete;
  ~StoreConnection();

  // Runs a batch of statements separated by ";"; the first failure stops it.
  Status exec(std::string_view batch);
  // A statement of its own, finalised when dropped.
  Result<StoreStatement> prepare(std::string_view sql);
  // A statement kept in the connection's cache of 16 for the next use.
  Result<StoreStatement> cached(std::string_view sql);

  // Rows changed by the last statement; rows changed since the opening.
  std::int64_t changes() const;
  std::int64_t total_changes() const;
  // Inside an explicit transaction (not in autocommit mode).
  bool in_transaction() const;
  void set_busy_timeout(int milliseconds);
  // The library's own handle, for what is added to the connection itself
  // (the full-text function of text_excerpt.h).
  sqlite3* handle() const { return db_; }

  // After each commit in write-ahead-log mode, `hook(context, log_pages)`
  // hears how many pages the log holds, in place of SQLite's own checkpoint
  // after a commit; when it answers true the log is checkpointed on this
  // connection there and then, as `checkpoint` does. A null hook puts
  // SQLite's own checkpoint back (past 1,000 pages).
  using CommitHook = bool (*)(void* context, int log_pages);
  void set_commit_hook(CommitHook hook, void* context);
  // Copies the log back into the database file as far as no reader still
  // needs it, waiting for nobody (a passive checkpoint).
  Status checkpoint();

 private:
  StoreConnection(const SqliteLibrary* lib, sqlite3* db);
  void close();
  struct CommitHookCell {
    const SqliteLibrary* lib;
    CommitHook hook;
    void* context;
  };
  static int call_commit_hook(void* cell, sqlite3* db, const char* name, int log_pages);

  const SqliteLibrary* lib_ = nullptr;
  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
  std::unique_ptr<CommitHookCell> commit_hook_;
};

// The SQLite error of the last call on `db` with result `code`, as the
// message "store.database" with the library's own text as {detail}.
Error sqlite_error(const SqliteLibrary& lib, sqlite3* db, int code);

// Runs a query that gives one integer (a count, a sum): none on any error
// and when it gives no row.
std::optional<std::int64_t> query_int(StoreConnection& connection, std::string_view sql);

}  // namespace quendral
