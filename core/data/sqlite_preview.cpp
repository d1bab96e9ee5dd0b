// The SQLite road of the table preview. The database is opened read-only;
// when no "-wal" or "-journal" file lies beside it, it is opened immutable
// as well, so that SQLite neither makes "-wal" and "-shm" files beside a
// WAL database nor needs to write in the user's folder, and read through
// the read-ahead layer, which reads the pages of a table's count in runs.
// All work on one file stops 2.5 s after it began.

#include <chrono>
#include <charconv>
#include <memory>
#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/data/table_entries.h"
#include "core/data/text_table.h"
#include "core/platform/regular_file.h"
#include "core/platform/sqlite_library.h"
#include "core/platform/sqlite_read_ahead.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kSqliteBudget = std::chrono::milliseconds(2500);
constexpr const char kSchemaQuery[] =
    "SELECT name, type, coalesce(sql, '') FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE "
    "'sqlite_%' ORDER BY type, name";

bool lies_beside(const fs::path& path, const char* suffix) {
  struct stat st {};
  return ::lstat((path.native() + suffix).c_str(), &st) == 0;
}

// A "file:" URI of the path with every byte but the unreserved ones and "/"
// percent-encoded, and the immutable parameter.
std::string immutable_uri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  const fs::path absolute = fs::absolute(path);
  for (const char ch : absolute.native()) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri + "?immutable=1";
}

struct Connection {
  const SqliteLibrary* lib = nullptr;
  sqlite3* db = nullptr;
  ~Connection() {
    if (db != nullptr) lib->sqlite3_close_v2(db);
  }
};

struct Statement {
  const SqliteLibrary* lib = nullptr;
  sqlite3_stmt* stmt = nullptr;
  ~Statement() {
    if (stmt != nullptr) lib->sqlite3_finalize(stmt);
  }
};

bool prepare(const Connection& c, const std::string& sql, Statement& out) {
  out.lib = c.lib;
  return c.lib->sqlite3_prepare_v2(c.db, sql.c_str(), static_cast<int>(sql.size()), &out.stmt, nullptr) == SQLITE_OK &&
         out.stmt != nullptr;
}

std::string column_text(const SqliteLibrary& lib, sqlite3_stmt* stmt, int i) {
  const auto* text = reinterpret_cast<const char*>(lib.sqlite3_column_text(stmt, i));
  const int bytes = lib.sqlite3_column_bytes(stmt, i);
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(bytes));
}

// The fewest digits that read back, never an exponent, no point for a
// whole number.
std::string sqlite_real_text(double value) {
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  return std::string(text, end);
}

std::string cell_of(const SqliteLibrary& lib, sqlite3_stmt* stmt, int i) {
  switch (lib.sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return std::to_string(lib.sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite_real_text(lib.sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: return "<" + std::to_string(lib.sqlite3_column_bytes(stmt, i)) + " bytes>";
    default: return cell_text(column_text(lib, stmt, i));
  }
}

std::string quoted_name(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Result<std::string> sqlite_table_preview(const fs::path& path, const PreviewTextRenderer& render) {
  // A pipe or a device named like a database is never opened by SQLite.
  if (Result<RegularFile> file = open_regular(path.string()); !file) return std::move(file).error();
  Result<const SqliteLibrary*> loaded = sqlite_library();
  if (!loaded) return std::move(loaded).error();
  const SqliteLibrary& lib = **loaded;

  Connection c{&lib, nullptr};
  const bool journal = lies_beside(path, "-wal") || lies_beside(path, "-journal");
  const std::string name = journal ? path.native() : immutable_uri(path);
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (journal ? 0 : SQLITE_OPEN_URI);
  if (lib.sqlite3_open_v2(name.c_str(), &c.db, flags, journal ? nullptr : sqlite_read_ahead_vfs(lib)) != SQLITE_OK)
    return Error::message(Message::as_is(c.db != nullptr ? lib.sqlite3_errmsg(c.db) : "out of memory"));

  std::vector<TablePreviewEntry> entries;
  {
    Statement schema;
    if (!prepare(c, kSchemaQuery, schema)) return Error::message(Message::as_is(lib.sqlite3_errmsg(c.db)));
    for (;;) {
      const int step = lib.sqlite3_step(schema.stmt);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) return Error::message(Message::as_is(lib.sqlite3_errmsg(c.db)));
      TablePreviewEntry& entry = entries.emplace_back();
      entry.name = to_valid_utf8(column_text(lib, schema.stmt, 0));
      entry.kind = column_text(lib, schema.stmt, 1);
      entry.sql = to_valid_utf8(column_text(lib, schema.stmt, 2));
    }
  }

  const Clock::time_point start = Clock::now();
  auto past_budget = [start] { return Clock::now() - start > kSqliteBudget; };
  lib.sqlite3_progress_handler(
      c.db, 10000, [](void* started) -> int {
        return Clock::now() - *static_cast<const Clock::time_point*>(started) > kSqliteBudget ? 1 : 0;
      },
      const_cast<Clock::time_point*>(&start));

  for (TablePreviewEntry& entry : entries) {
    if (past_budget()) break;
    const std::string quoted = quoted_name(entry.name);
    if (entry.kind == "table") {
      Statement count;
      if (prepare(c, "SELECT count(*) FROM " + quoted, count) && lib.sqlite3_step(count.stmt) == SQLITE_ROW)
        entry.row_count = lib.sqlite3_column_int64(count.stmt, 0);
    }
    Statement rows;
    if (!prepare(c, "SELECT * FROM " + quoted + " LIMIT " + std::to_string(kPreviewRows), rows)) continue;
    const int columns = lib.sqlite3_column_count(rows.stmt);
    std::vector<std::string>& names = entry.rows.emplace_back();
    for (int i = 0; i < columns; ++i) {
      const char* column = lib.sqlite3_column_name(rows.stmt, i);
      names.push_back(cell_text(column != nullptr ? column : ""));
    }
    while (lib.sqlite3_step(rows.stmt) == SQLITE_ROW) {
      std::vector<std::string>& row = entry.rows.emplace_back();
      for (int i = 0; i < columns; ++i) row.push_back(cell_of(lib, rows.stmt, i));
    }
  }
  lib.sqlite3_progress_handler(c.db, 0, nullptr, nullptr);
  return table_entries_text(entries, render);
}

}  // namespace quendral
