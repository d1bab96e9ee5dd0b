/*
 * Small reads and writes on the store's tables, with the number parsing and clock that go with
 * them. Functions given a StoreConnection rely on the caller holding the store lock; those given a
 * SearchStore take it themselves and then call the former, so calling them with the lock held
 * would deadlock. Statements come from the connection's cache, and values are bound to them before
 * each run.
 */
#include "core/store/search_store.h"

#include <charconv>
#include <chrono>
#include <cstdlib>

#include "core/base/utf8.h"
#include "core/store/log_checkpointer.h"

namespace quendral {

SearchStore::SearchStore(std::filesystem::path file, StoreConnection conn)
    : path(std::move(file)), connection(std::move(conn)) {}
// Defined here because the header only declares LogCheckpointer, and destroying the unique_ptr
// needs the complete type.
SearchStore::~SearchStore() = default;

std::optional<std::string> store_meta_get(StoreConnection& connection, std::string_view key) {
  auto statement = connection.cached("SELECT value FROM meta WHERE key = ?1");
  if (!statement) return std::nullopt;
  statement->bind_text(1, key);
  auto row = statement->step();
  // A failed read, a missing row and a value not stored as text all look the same to the caller.
  if (!row || !*row || !statement->is_text(0)) return std::nullopt;
  return statement->text_at(0);
}

Status store_meta_set(StoreConnection& connection, std::string_view key, std::string_view value) {
  auto statement = connection.cached("INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)");
  if (!statement) return statement.error();
  return statement->bind_text(1, key).bind_text(2, value).run();
}

// Deleting a key that has no row succeeds too.
Status store_meta_put(SearchStore& store, std::string_view key, const std::optional<std::string>& value) {
  auto connection = lock_store(store);
  if (value) return store_meta_set(*connection, key, *value);
  auto statement = connection->cached("DELETE FROM meta WHERE key = ?1");
  if (!statement) return statement.error();
  return statement->bind_text(1, key).run();
}

std::optional<FolderTotals> skipped_totals(StoreConnection& connection, std::string_view folder) {
  if (!is_valid_utf8(folder)) return std::nullopt;
  auto statement = connection.cached("SELECT bytes, files FROM skipped WHERE path = ?1");
  if (!statement) return std::nullopt;
  statement->bind_text(1, folder);
  auto row = statement->step();
  if (!row || !*row) return std::nullopt;
  return FolderTotals{statement->int_at(0), statement->int_at(1)};
}

// Table and column names cannot be bound as parameters, so they are spliced into the SQL and must
// never come from input. Both bounds are exclusive: a row whose path equals range.low is not
// counted. sum() over no rows is NULL, which coalesce turns into 0.
Result<std::pair<std::int64_t, std::int64_t>> sum_under_folder(StoreConnection& connection, const KeyRange& range,
                                                               std::string_view table, std::string_view first,
                                                               std::string_view second) {
  std::string sql = "SELECT coalesce(sum(";
  sql.append(first).append("), 0), coalesce(sum(").append(second).append("), 0) FROM ").append(table);
  sql += " WHERE path > ?1 AND path < ?2";
  // `skipped` and `hashes` have no such column, so the condition would keep their statements from
  // being prepared.
  if (table == "files") sql += " AND inside IS NULL";
  auto statement = connection.cached(sql);
  if (!statement) return statement.error();
  statement->bind_text(1, range.low).bind_text(2, range.high);
  auto row = statement->step();
  if (!row) return row.error();
  if (!*row) return std::pair<std::int64_t, std::int64_t>{0, 0};
  return std::pair{statement->int_at(0), statement->int_at(1)};
}

std::optional<double> whisper_rate(SearchStore& store) {
  auto connection = lock_store(store);
  auto text = store_meta_get(*connection, "whisper_rate");
  if (!text || text->empty()) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  auto [at, ec] = std::from_chars(text->data(), end, value);
  // The whole text must be consumed: "2.5" is read, "2.5x" and " 2.5" give none.
  if (ec != std::errc() || at != end) return std::nullopt;
  return value;
}

// "+42" gives 42 and "007" gives 7; "++42", "-1", "4 " and 18446744073709551616, one past the
// largest value, give none.
std::optional<std::uint64_t> parse_store_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || at != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t store_now_seconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : seconds;
}

}  // namespace quendral
