/*
 * Writes failures to the `errors` table and keeps the latest failure texts in the shared store.
 * Both record functions go through log_index_error first; its store lock is released on return,
 * before they take the lock that guards their own text.
 */
#include "core/indexer/index_error_log.h"

#include "core/platform/helper_log.h"

namespace quendral {
namespace {

bool newest_entry_is(StoreConnection& connection, const std::optional<std::string>& path, std::string_view what) {
  auto newest = connection.cached("SELECT path, what FROM errors ORDER BY rowid DESC LIMIT 1");
  if (!newest) return false;
  auto row = newest->step();
  if (!row || !*row) return false;
  // An entry without a path equals only a newest row whose path is NULL.
  return newest->optional_text_at(0) == path && newest->text_at(1) == what;
}

}  // namespace

void log_index_error(SearchStore& store, const std::optional<std::string>& path, std::string_view what) {
  auto connection = lock_store(store);
  if (newest_entry_is(*connection, path, what)) return;
  if (auto insert = connection->cached("INSERT INTO errors(at, path, what) VALUES (?1, ?2, ?3)")) {
    insert->bind_int(1, store_now_seconds()).bind_text(3, what);
    if (path) insert->bind_text(2, *path);
    else insert->bind_null(2);
    if (!insert->run()) return;
  }
  // With a newest rowid of 120, rows up to 70 go and 71 to 120 stay, which is 50 entries.
  if (auto trim = connection->cached("DELETE FROM errors WHERE rowid <= (SELECT max(rowid) - 50 FROM errors)"))
    (void)trim->run();
}

void record_meaning_error(SearchStore& store, const std::optional<std::string>& path, const std::string& what) {
  log_index_error(store, path, what);
  std::lock_guard guard(store.meaning_error_lock);
  store.meaning_error = what;
}

void record_pass_error(SearchStore& store, const std::optional<std::string>& what) {
  if (!what) return;
  log_line("search store: " + *what);
  log_index_error(store, std::nullopt, *what);
  std::lock_guard guard(store.error_lock);
  store.error = *what;
}

}  // namespace quendral
