/*
 * Gathers the figures of a status reply: file and passage counts, totals of the configured
 * folders, the store's size and which helper programs are present. index_status_counts holds the
 * cache lock throughout, so callers that arrive together wait for one calculation and share it.
 * compute_counts takes the store lock anew for each group of queries, letting other users in
 * between, so the figures may belong to slightly different moments.
 */
#include "core/store/status_counts.h"

#include <map>

#include "core/fs/path_facts.h"
#include "core/platform/find_program.h"
#include "core/store/store_sizes.h"

namespace quendral {
namespace {

// A failed statement, a missing row and a negative number all read as 0, so a status reply never
// fails on a count. `cutoff` must be given exactly when the SQL has a ?1.
std::uint64_t count_or_zero(StoreConnection& connection, std::string_view sql, std::optional<std::int64_t> cutoff) {
  auto statement = connection.cached(sql);
  if (!statement) return 0;
  if (cutoff) statement->bind_int(1, *cutoff);
  auto row = statement->step();
  if (!row || !*row) return 0;
  const std::int64_t n = statement->int_at(0);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

// Files changed less than the settle time ago are not given vectors yet.
std::int64_t settle_cutoff(const SearchStore& store) {
  const std::int64_t cutoff = store_now_seconds() - store.settle_seconds;
  return cutoff > 0 ? cutoff : 0;
}

std::map<std::string, std::string> stored_root_locations(StoreConnection& connection) {
  std::map<std::string, std::string> roots;
  auto statement = connection.cached("SELECT path, at FROM roots");
  if (!statement) return roots;
  for (;;) {
    auto row = statement->step();
    // A failed read drops the rows gathered so far; the caller then falls back to each folder's
    // own key.
    if (!row) return {};
    if (!*row) break;
    roots[statement->text_at(0)] = statement->text_at(1);
  }
  return roots;
}

std::vector<RootEntry> root_entries(SearchStore& store) {
  std::vector<std::string> configured;
  {
    // Copied under its own lock, which is released before the store lock is taken.
    std::lock_guard lock(store.configured_roots_lock);
    configured = store.configured_roots;
  }
  auto connection = lock_store(store);
  const auto locations = stored_root_locations(*connection);
  std::vector<RootEntry> roots;
  for (const auto& folder : configured) {
    const std::string key = store_path_key(folder).value_or("");
    auto at = locations.find(key);
    const std::string location = at != locations.end() ? at->second : key;
    RootEntry entry{folder, std::nullopt, {}};
    // The range covers the paths below the folder. Archive members are left out, as their sizes
    // would come on top of the archive's own.
    const KeyRange range = path_range_keys(location);
    auto sums = connection->cached(
        "SELECT coalesce(sum(size), 0), count(*) FROM files WHERE path > ?1 AND path < ?2 AND inside IS NULL");
    if (sums) {
      sums->bind_text(1, range.low).bind_text(2, range.high);
      if (auto row = sums->step(); row && *row) entry.totals = {sums->int_at(0), sums->int_at(1)};
    }
    bool withheld = false;
    {
      // Taken while the store lock is held; code that needs both must take them in this order.
      std::lock_guard lock(store.withheld_lock);
      for (const auto& w : store.withheld_folders) withheld = withheld || w == location;
    }
    // A withheld or absent folder is still listed with its totals, only without a location.
    if (!withheld && is_folder(location)) entry.location = location;
    roots.push_back(std::move(entry));
  }
  return roots;
}

IndexCounts compute_counts(SearchStore* store) {
  IndexCounts counts;
  if (store != nullptr) {
    {
      auto connection = lock_store(*store);
      counts.texts = count_or_zero(*connection, "SELECT count(*) FROM files WHERE has_text", std::nullopt);
    }
    {
      auto connection = lock_store(*store);
      counts.meaning_pending = count_or_zero(*connection,
                                             "SELECT count(*) FROM files WHERE has_text = 1 AND embedded IS NULL AND "
                                             "(modified <= ?1 OR settled = modified)",
                                             settle_cutoff(*store));
      counts.meaning_done = count_or_zero(*connection,
                                          "SELECT count(*) FROM files f WHERE embedded = 1 OR (embedded IN (2, 3) "
                                          "AND EXISTS (SELECT 1 FROM chunks c WHERE c.file = f.id))",
                                          std::nullopt);
    }
    {
      auto connection = lock_store(*store);
      // The counterpart of meaning_pending. IS NOT treats a NULL `settled` as different, where a
      // plain comparison would give NULL and leave the file out of both counts. With a cutoff of
      // 990, a file modified at 995 counts here until `settled` is 995 too.
      counts.meaning_changing = count_or_zero(*connection,
                                              "SELECT count(*) FROM files WHERE has_text = 1 AND embedded IS NULL AND "
                                              "modified > ?1 AND settled IS NOT modified",
                                              settle_cutoff(*store));
    }
    {
      auto connection = lock_store(*store);
      counts.meaning_passages = count_or_zero(*connection, "SELECT count(*) FROM chunks WHERE file > 0", std::nullopt);
    }
    counts.roots = root_entries(*store);
    // Asked with the counts, not at every status: its read of the database
    // cost more than the rest of a status reply.
    counts.bytes = store_size_bytes(*store);
  }
  for (const char* tool : {"tesseract", "pdftoppm", "soffice", "gs"}) {
    bool present = find_program(tool).has_value();
    // The program may go by another name; it is still reported as "gs".
    if (!present && std::string_view(tool) == "gs") present = find_program("gswin64c").has_value();
    counts.tools.push_back(ToolPresence{tool, present});
  }
  return counts;
}

}  // namespace

IndexCounts index_status_counts(SearchStore* store, StatusCache& cache, std::chrono::steady_clock::time_point now) {
  using std::chrono::seconds;
  std::lock_guard lock(cache.lock);
  // Within two seconds the store is not touched at all.
  if (cache.counts && now - cache.made < seconds(2)) return *cache.counts;
  // Read before counting, so that a write made during the count differs from the remembered number
  // and leads to a new count.
  std::int64_t changes = 0;
  if (store != nullptr) {
    auto connection = lock_store(*store);
    changes = connection->total_changes();
  }
  // Unchanged rows stretch the age to 30 seconds. The limit remains because a row counter does not
  // show a program installed or a folder removed meanwhile.
  if (cache.counts && cache.total_changes == changes && now - cache.made < seconds(30)) return *cache.counts;
  cache.counts = compute_counts(store);
  cache.made = now;
  cache.total_changes = changes;
  return *cache.counts;
}

}  // namespace quendral
