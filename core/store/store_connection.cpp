/*
 * Opens a SQLite database and runs SQL on it, calling the library through the SqliteLibrary that
 * `open` obtains. A statement is bound, stepped and then dropped; its destructor either finalises
 * it or returns it to the connection's cache, where the next request for the same SQL finds it. A
 * cached statement holds plain pointers to the handle and the cache, so it must be dropped before
 * its connection is closed. SQLite's error text is read right after the failing call, before
 * another call can replace it.
 */
#include "core/store/store_connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/platform/sqlite_journal_pieces.h"
#include "core/platform/sqlite_library.h"

namespace quendral {

// Prepared statements waiting for their next use, the most recent first.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  StatementCache(const SqliteLibrary* lib) : lib_(lib) {}
  ~StatementCache() {
    for (auto& [sql, stmt] : kept_) lib_->sqlite3_finalize(stmt);
  }

  // Takes a statement for `sql` out of the cache, or none.
  sqlite3_stmt* take(std::string_view sql) {
    // The whole SQL text is compared, so a difference in spacing alone makes another statement. An
    // entry leaves the list while in use: a second request meanwhile prepares its own, and both
    // may be kept later.
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == sql; });
    if (it == kept_.end()) return nullptr;
    sqlite3_stmt* stmt = it->second;
    kept_.erase(it);
    return stmt;
  }

  // Puts a reset statement back; the least recently used one beyond the
  // capacity is finalised.
  void give_back(std::string sql, sqlite3_stmt* stmt) {
    kept_.insert(kept_.begin(), {std::move(sql), stmt});
    while (kept_.size() > kCapacity) {
      lib_->sqlite3_finalize(kept_.back().second);
      kept_.pop_back();
    }
  }

 private:
  const SqliteLibrary* lib_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;
};

Error sqlite_error(const SqliteLibrary& lib, sqlite3* db, int code) {
  // Without a handle only the code can be turned into text. With one, the text describes the
  // latest call on it, so no other call on `db` may come between the failure and this.
  const char* text = db != nullptr ? lib.sqlite3_errmsg(db) : lib.sqlite3_errstr(code);
  return Error::message("store.database", {{"detail", text != nullptr ? text : "unknown error"}});
}

// ---- statements ------------------------------------------------------------

StoreStatement::StoreStatement(const SqliteLibrary* lib, sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache,
                               std::string sql)
    : lib_(lib), db_(db), stmt_(stmt), cache_(cache), sql_(std::move(sql)) {}

StoreStatement::StoreStatement(StoreStatement&& other) noexcept
    : lib_(other.lib_),
      db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(other.cache_),
      sql_(std::move(other.sql_)),
      bind_error_(std::move(other.bind_error_)) {}

StoreStatement::~StoreStatement() {
  if (stmt_ == nullptr) return;
  if (cache_ == nullptr) {
    lib_->sqlite3_finalize(stmt_);
    return;
  }
  // Reset ends a read left before its last row but keeps the bound values. They are cleared as
  // well, or the next user would inherit them for a parameter it leaves unbound.
  lib_->sqlite3_reset(stmt_);
  lib_->sqlite3_clear_bindings(stmt_);
  cache_->give_back(std::move(sql_), stmt_);
}

Error StoreStatement::last_error(int code) const { return sqlite_error(*lib_, db_, code); }

namespace {
// sqlite3_bind_* return SQLITE_OK or an error code.
template <class F>
void keep_bind_error(std::optional<Error>& kept, int code, F make) {
  // Only the first error of a chain of binds is kept, and its text is made at once, since the next
  // bind would replace what SQLite reports.
  if (code != SQLITE_OK && !kept) kept = make(code);
}
}  // namespace

StoreStatement& StoreStatement::bind_int(int index, std::int64_t value) {
  keep_bind_error(bind_error_, lib_->sqlite3_bind_int64(stmt_, index, value), [&](int c) { return last_error(c); });
  return *this;
}

StoreStatement& StoreStatement::bind_real(int index, double value) {
  keep_bind_error(bind_error_, lib_->sqlite3_bind_double(stmt_, index, value), [&](int c) { return last_error(c); });
  return *this;
}

StoreStatement& StoreStatement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's view may go
  // before the step. A view with a null pointer binds NULL, not an empty text.
  keep_bind_error(bind_error_,
                  lib_->sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
                  [&](int c) { return last_error(c); });
  return *this;
}

StoreStatement& StoreStatement::bind_blob(int index, std::string_view bytes) {
  keep_bind_error(bind_error_,
                  lib_->sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT),
                  [&](int c) { return last_error(c); });
  return *this;
}

StoreStatement& StoreStatement::bind_null(int index) {
  keep_bind_error(bind_error_, lib_->sqlite3_bind_null(stmt_, index), [&](int c) { return last_error(c); });
  return *this;
}

Result<bool> StoreStatement::step() {
  // A failed bind stops the statement before it runs with a parameter missing. The error stays
  // until `reset`, so further steps return it again.
  if (bind_error_) return *bind_error_;
  const int code = lib_->sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return last_error(code);
}

Status StoreStatement::run() {
  for (;;) {
    auto row = step();
    if (!row) return row.error();
    if (!*row) return {};
  }
}

StoreStatement& StoreStatement::reset() {
  // SQLite keeps the bound values over a reset, so only those that change need binding again.
  lib_->sqlite3_reset(stmt_);
  bind_error_.reset();
  return *this;
}

bool StoreStatement::is_null(int column) const { return lib_->sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
bool StoreStatement::is_text(int column) const { return lib_->sqlite3_column_type(stmt_, column) == SQLITE_TEXT; }
std::int64_t StoreStatement::int_at(int column) const { return lib_->sqlite3_column_int64(stmt_, column); }
double StoreStatement::real_at(int column) const { return lib_->sqlite3_column_double(stmt_, column); }

std::string StoreStatement::text_at(int column) const { return std::string(text_view_at(column)); }

std::string_view StoreStatement::text_view_at(int column) const {
  // The text is asked for before the length because this call may convert the column to UTF-8, and
  // the length must be that of the converted text.
  const unsigned char* text = lib_->sqlite3_column_text(stmt_, column);
  const int length = lib_->sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::optional<std::string> StoreStatement::optional_text_at(int column) const {
  if (is_null(column)) return std::nullopt;
  return text_at(column);
}

std::optional<std::int64_t> StoreStatement::optional_int_at(int column) const {
  if (is_null(column)) return std::nullopt;
  return int_at(column);
}

std::string StoreStatement::blob_at(int column) const { return std::string(blob_view_at(column)); }

std::string_view StoreStatement::blob_view_at(int column) const {
  const void* bytes = lib_->sqlite3_column_blob(stmt_, column);
  const int length = lib_->sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for an empty blob as well as for NULL, so both read as empty;
  // `is_null` tells them apart.
  if (bytes == nullptr) return {};
  return std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// ---- the connection --------------------------------------------------------

StoreConnection::StoreConnection(const SqliteLibrary* lib, sqlite3* db)
    : lib_(lib), db_(db), cache_(std::make_unique<StatementCache>(lib)) {}

// The cache and the hook cell live on the heap and keep their addresses, so statements in use and
// SQLite's pointer to the cell stay valid after the move. The source keeps neither handle nor
// cache and is fit only to be destroyed or assigned to.
StoreConnection::StoreConnection(StoreConnection&& other) noexcept
    : lib_(other.lib_),
      db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      commit_hook_(std::move(other.commit_hook_)) {}

StoreConnection& StoreConnection::operator=(StoreConnection&& other) noexcept {
  if (this != &other) {
    close();
    lib_ = other.lib_;
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    commit_hook_ = std::move(other.commit_hook_);
  }
  return *this;
}

StoreConnection::~StoreConnection() { close(); }

void StoreConnection::close() {
  cache_.reset();  // finalises the kept statements first
  if (db_ != nullptr) lib_->sqlite3_close_v2(db_);
  db_ = nullptr;
  // The cell goes after the handle is closed, because SQLite holds its address.
  commit_hook_.reset();
}

Result<StoreConnection> StoreConnection::open(const std::filesystem::path& file, Mode mode) {
  auto lib = sqlite_library();
  if (!lib) return lib.error();
  const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  const int code = (*lib)->sqlite3_open_v2(file.c_str(), &db, flags, sqlite_journal_pieces_vfs(**lib));
  if (code != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It carries the error text, so it
    // is closed only after that is read.
    Error e = sqlite_error(**lib, db, code);
    if (db != nullptr) (*lib)->sqlite3_close_v2(db);
    return e;
  }
  return StoreConnection(*lib, db);
}

Status StoreConnection::exec(std::string_view batch) {
  const std::string text(batch);
  char* message = nullptr;
  const int code = lib_->sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return {};
  // Statements that ran before the failing one stay in effect unless a transaction around them is
  // rolled back. The message is allocated by SQLite and must be freed by its own function.
  Error e = Error::message("store.database", {{"detail", message != nullptr ? message : lib_->sqlite3_errstr(code)}});
  lib_->sqlite3_free(message);
  return e;
}

Result<StoreStatement> StoreConnection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int code = lib_->sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (code != SQLITE_OK) return sqlite_error(*lib_, db_, code);
  return StoreStatement(lib_, db_, stmt, nullptr, {});
}

Result<StoreStatement> StoreConnection::cached(std::string_view sql) {
  if (sqlite3_stmt* kept = cache_->take(sql)) return StoreStatement(lib_, db_, kept, cache_.get(), std::string(sql));
  sqlite3_stmt* stmt = nullptr;
  const int code = lib_->sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (code != SQLITE_OK) return sqlite_error(*lib_, db_, code);
  return StoreStatement(lib_, db_, stmt, cache_.get(), std::string(sql));
}

std::int64_t StoreConnection::changes() const { return lib_->sqlite3_changes64(db_); }
std::int64_t StoreConnection::total_changes() const { return lib_->sqlite3_total_changes64(db_); }
bool StoreConnection::in_transaction() const { return lib_->sqlite3_get_autocommit(db_) == 0; }
void StoreConnection::set_busy_timeout(int milliseconds) { lib_->sqlite3_busy_timeout(db_, milliseconds); }

int StoreConnection::call_commit_hook(void* cell, sqlite3* db, const char* name, int log_pages) {
  const auto* hook = static_cast<const CommitHookCell*>(cell);
  // The checkpoint's result is not passed on: the commit already stands, and a return other than
  // SQLITE_OK would make the committing statement report an error.
  if (hook->hook(hook->context, log_pages))
    hook->lib->sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

void StoreConnection::set_commit_hook(CommitHook hook, void* context) {
  if (hook == nullptr) {
    // This call replaces the hook inside SQLite, so it must come before the cell is freed; the
    // other order would leave SQLite pointing at freed memory.
    lib_->sqlite3_wal_autocheckpoint(db_, 1000);
    commit_hook_.reset();
    return;
  }
  auto cell = std::make_unique<CommitHookCell>(CommitHookCell{lib_, hook, context});
  // The new cell is registered before the assignment below frees the old one. `context` is only
  // borrowed and must stay valid while the hook is set.
  lib_->sqlite3_wal_hook(db_, &StoreConnection::call_commit_hook, cell.get());
  commit_hook_ = std::move(cell);
}

Status StoreConnection::checkpoint() {
  const int code = lib_->sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (code != SQLITE_OK) return sqlite_error(*lib_, db_, code);
  return {};
}

std::optional<std::int64_t> query_int(StoreConnection& connection, std::string_view sql) {
  auto statement = connection.cached(sql);
  if (!statement) return std::nullopt;
  auto row = statement->step();
  if (!row || !*row) return std::nullopt;
  // A NULL, such as sum() over no rows, comes back as 0 and not as none.
  return statement->int_at(0);
}

}  // namespace quendral
