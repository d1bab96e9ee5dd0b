/*
 * Reads Subversion's working copy database through an SQLite library that may be absent at run
 * time. open_wc_db builds the URI, opens the file, applies the restrictions and checks the schema
 * before it gives out a connection. The readers then prepare one statement each on that
 * connection, test column types before taking values, and pass rows on one by one. They use the
 * library pointer without a test, taking an open WcDb as proof that it is there.
 */
#include "core/vcs/wc_db.h"

#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/platform/sqlite_library.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// Elapsed time since the opening, so time spent in the callers' row functions counts as well.
constexpr std::chrono::seconds kWcDbBudget{2};

const SqliteLibrary* sqlite() {
  Result<const SqliteLibrary*> lib = sqlite_library();
  return lib ? *lib : nullptr;
}

// A prepared statement, finalized when dropped.
class WcStatement {
 public:
  WcStatement(const SqliteLibrary& lib, sqlite3* db, const char* sql) : lib_(lib) {
    // A failed prepare leaves the statement null, so users test it before the first step.
    if (lib_.sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~WcStatement() {
    if (stmt_ != nullptr) lib_.sqlite3_finalize(stmt_);
  }
  WcStatement(const WcStatement&) = delete;
  WcStatement& operator=(const WcStatement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  int step() const { return lib_.sqlite3_step(stmt_); }
  int type(int col) const { return lib_.sqlite3_column_type(stmt_, col); }
  std::int64_t integer(int col) const { return lib_.sqlite3_column_int64(stmt_, col); }
  // The text or blob is fetched before its length, because fetching may convert the value and the
  // length must be that of the converted form. NULL and zero-length values both give an empty
  // string.
  std::string bytes(int col) const {
    const void* data = type(col) == SQLITE_BLOB ? lib_.sqlite3_column_blob(stmt_, col)
                                                : static_cast<const void*>(lib_.sqlite3_column_text(stmt_, col));
    const int n = lib_.sqlite3_column_bytes(stmt_, col);
    if (data == nullptr || n <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  // A column read as text, or nothing when it holds something else.
  std::optional<std::string> text(int col) const {
    // The type must be asked before the value is fetched, as SQLite leaves it undefined after a
    // conversion.
    if (type(col) != SQLITE_TEXT) return std::nullopt;
    return bytes(col);
  }

 private:
  const SqliteLibrary& lib_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::optional<std::int64_t> count_of(const SqliteLibrary& lib, sqlite3* db, const char* sql) {
  WcStatement stmt(lib, db, sql);
  if (!stmt || stmt.step() != SQLITE_ROW || stmt.type(0) != SQLITE_INTEGER) return std::nullopt;
  return stmt.integer(0);
}

// A query that fails gives no count, which equals neither number, so the check then refuses the
// database. A view, index or trigger bearing one of the two names refuses it too.
bool wc_db_schema_ok(const SqliteLibrary& lib, sqlite3* db) {
  const auto tables = count_of(lib, db,
                               "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND lower(name) IN "
                               "('nodes', 'actual_node')");
  const auto others = count_of(lib, db,
                               "SELECT count(*) FROM sqlite_schema WHERE type <> 'table' AND lower(name) IN "
                               "('nodes', 'actual_node')");
  return tables == 2 && others == 0;
}

// An optional column of the given type: nothing for NULL; false when it
// holds another type.
bool optional_integer(const WcStatement& s, int col, std::optional<std::int64_t>& out) {
  const int t = s.type(col);
  if (t == SQLITE_NULL) return true;
  if (t != SQLITE_INTEGER) return false;
  out = s.integer(col);
  return true;
}

bool optional_text(const WcStatement& s, int col, std::optional<std::string>& out) {
  const int t = s.type(col);
  if (t == SQLITE_NULL) return true;
  if (t != SQLITE_TEXT) return false;
  out = s.bytes(col);
  return true;
}

// Takes a blob or text, whereas optional_text refuses blobs.
bool optional_bytes(const WcStatement& s, int col, std::optional<std::string>& out) {
  const int t = s.type(col);
  if (t == SQLITE_NULL) return true;
  if (t != SQLITE_BLOB && t != SQLITE_TEXT) return false;
  out = s.bytes(col);
  return true;
}

}  // namespace

// SQLite usually hands out a handle even when opening fails, so this also cleans up after the
// early returns of open_wc_db.
WcDb::~WcDb() {
  if (db_ != nullptr)
    if (const SqliteLibrary* lib = sqlite()) lib->sqlite3_close_v2(db_);
}

// SQLite calls this during a query, and a result other than 0 interrupts the statement. The clock
// is never reset, so once the budget is spent later long queries are interrupted too.
int WcDb::progress(void* self) {
  const auto* db = static_cast<const WcDb*>(self);
  const auto now = std::chrono::steady_clock::now();
  return now > db->opened_ && now - db->opened_ > kWcDbBudget ? 1 : 0;
}

std::string wc_db_uri(std::string_view path) {
  std::string uri = "file:";
  // The path after "file:" must start with a slash, or SQLite would read its first piece as a host
  // or a relative name.
  if (path.empty() || (path.front() != '/' && path.front() != '\\')) uri += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char raw : path) {
    const char c = raw == '\\' ? '/' : raw;
    // Unsigned, so that bytes above 127 give valid indexes into kHex: "é" in UTF-8 becomes
    // "%C3%A9".
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '/' || c == '_' || c == '~';
    // Everything else is escaped, above all "?", "#" and "%", which have a meaning of their own in
    // a URI: "/a b?" becomes "/a%20b%3F".
    if (keep) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  uri += "?immutable=1&mode=ro";
  return uri;
}

std::unique_ptr<WcDb> open_wc_db(const fs::path& path) {
  const std::string& native = path.native();
  if (!is_valid_utf8(native)) return nullptr;
  const SqliteLibrary* lib = sqlite();
  if (lib == nullptr) return nullptr;
  std::unique_ptr<WcDb> db(new WcDb());
  const std::string uri = wc_db_uri(native);
  // Set before the opening, because the progress handler measures from here.
  db->opened_ = std::chrono::steady_clock::now();
  if (lib->sqlite3_open_v2(uri.c_str(), &db->db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                           nullptr) != SQLITE_OK)
    return nullptr;
  int applied = 0;
  if (lib->sqlite3_db_config(db->db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK) return nullptr;
  if (lib->sqlite3_db_config(db->db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK) return nullptr;
  if (lib->sqlite3_exec(db->db_, "PRAGMA trusted_schema = OFF; PRAGMA query_only = ON;", nullptr, nullptr,
                        nullptr) != SQLITE_OK)
    return nullptr;
  lib->sqlite3_busy_timeout(db->db_, 500);
  // Called about every 10000 virtual machine instructions. SQLite keeps the raw pointer, so the
  // WcDb must stay at its address; it lives on the heap and cannot be copied. Installing it before
  // the schema check puts that check under the budget as well.
  lib->sqlite3_progress_handler(db->db_, 10000, &WcDb::progress, db.get());
  if (!wc_db_schema_ok(*lib, db->db_)) return nullptr;
  return db;
}

std::optional<std::string> svn_repository_root(const fs::path& root) {
  const fs::path file = root / ".svn" / "wc.db";
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::unique_ptr<WcDb> db = open_wc_db(file);
  if (!db) return std::nullopt;
  // Two rows are enough to tell a single repository from several.
  WcStatement stmt(*sqlite(), db->handle(), "SELECT root FROM repository LIMIT 2");
  if (!stmt) return std::nullopt;
  std::vector<std::string> roots;
  while (stmt.step() == SQLITE_ROW)
    if (std::optional<std::string> root_url = stmt.text(0)) roots.push_back(std::move(*root_url));
  // Only text roots were collected, so a NULL root beside one text root does not count as a
  // second.
  if (roots.size() != 1) return std::nullopt;
  return std::move(roots.front());
}

Result<BaseNode> svn_base_node(const WcDb& db, const std::string& relpath) {
  const SqliteLibrary& lib = *sqlite();
  WcStatement stmt(lib, db.handle(),
                   "SELECT repos_path, revision FROM nodes WHERE local_relpath = ?1 AND op_depth = 0");
  if (!stmt) return Error::io(IoKind::Other, "wc.db");
  // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite take its own copy of
  // the bytes.
  lib.sqlite3_bind_text(stmt.get(), 1, relpath.data(), static_cast<int>(relpath.size()), SQLITE_TRANSIENT);
  // A missing row, an interrupted query and a NULL in either column all end as NotFound.
  if (stmt.step() != SQLITE_ROW || stmt.type(0) == SQLITE_NULL || stmt.type(1) == SQLITE_NULL)
    return Error::io(IoKind::NotFound, relpath);
  return BaseNode{stmt.bytes(0), stmt.integer(1)};
}

bool is_clean_relpath(std::string_view path) {
  if (path.empty()) return true;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Each piece between slashes is checked, the last one included, so "/a", "a//b" and "a/" all
  // fail on an empty piece.
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool read_wc_nodes(const WcDb& db, const std::function<void(WcNodeRow&&)>& row) {
  // The order brings the layers of one path together with the highest op_depth last, so a caller
  // that keeps the latest row of a path ends with its topmost layer.
  WcStatement s(*sqlite(), db.handle(),
                "SELECT local_relpath, op_depth, presence, kind, translated_size, last_mod_time, checksum, "
                "properties, repos_path, revision FROM nodes ORDER BY local_relpath, op_depth LIMIT 1000000");
  if (!s) return false;
  // The loop ends alike on the last row, on an error and on a spent budget, so true means only
  // that the query started.
  while (s.step() == SQLITE_ROW) {
    WcNodeRow r;
    if (s.type(0) != SQLITE_TEXT || s.type(1) != SQLITE_INTEGER || s.type(2) != SQLITE_TEXT ||
        s.type(3) != SQLITE_TEXT)
      continue;
    r.local_relpath = s.bytes(0);
    r.op_depth = s.integer(1);
    r.presence = s.bytes(2);
    r.kind = s.bytes(3);
    // The first column of a wrong type drops the whole row, and reading goes on with the next.
    if (!optional_integer(s, 4, r.translated_size) || !optional_integer(s, 5, r.last_mod_time) ||
        !optional_text(s, 6, r.checksum) || !optional_bytes(s, 7, r.properties) ||
        !optional_text(s, 8, r.repos_path) || !optional_integer(s, 9, r.revision))
      continue;
    row(std::move(r));
  }
  return true;
}

bool read_wc_actual(const WcDb& db, const std::function<void(WcActualRow&&)>& row) {
  // The joined IS NOT NULL tests give 0 or 1 and never NULL, so a row without any conflict still
  // passes the integer test below.
  WcStatement s(*sqlite(), db.handle(),
                "SELECT local_relpath, properties, conflict_data IS NOT NULL OR tree_conflict_data IS NOT NULL "
                "FROM actual_node LIMIT 1000000");
  if (!s) return false;
  while (s.step() == SQLITE_ROW) {
    WcActualRow r;
    if (s.type(0) != SQLITE_TEXT || s.type(2) != SQLITE_INTEGER) continue;
    r.local_relpath = s.bytes(0);
    if (!optional_bytes(s, 1, r.properties)) continue;
    r.conflicted = s.integer(2) != 0;
    row(std::move(r));
  }
  return true;
}

}  // namespace quendral::vcs
