/*
 * Looks after the hash, vector and embedding state that an indexing pass leaves in the store.
 * Pruning hashes first tries a short check of the few rows that may have gone stale, and reads the
 * whole hash table only when that check cannot vouch for them. Both ways copy rows out under the
 * store lock, judge them with the lock released, and share one staleness test. A successful full
 * prune then tries to set the mark that lets a later pass take the short check. The other
 * functions are single statements or filters that do not depend on one another.
 */
#include "core/store/store_upkeep.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/fs/path_facts.h"

namespace quendral {
namespace {

// A hash row copied out of the store, so that it can be compared with the disk after the lock is
// released.
struct HashRow {
  std::string path;
  std::int64_t size = 0;
  std::int64_t modified = 0;
};

// The order matters: a snapshot path is stale even if its size and time match, and a file the walk
// saw is judged without touching the disk. A null `met` or an unseen file falls through to stat.
bool hash_is_stale(const HashRow& row, const KnownFiles* met) {
  if (in_zfs_snapshot(row.path)) return true;
  if (met != nullptr)
    if (const KnownFile* file = met->find(row.path); file != nullptr && file->seen)
      return file->size != row.size || file->modified != row.modified;
  struct stat st {};
  if (::stat(row.path.c_str(), &st) != 0) return true;
  // A time before 1970 counts as 0, so a stored `modified` of 0 still matches such a file.
  const std::int64_t seconds = st.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
  return static_cast<std::int64_t>(st.st_size) != row.size || seconds != row.modified;
}

}  // namespace

bool in_zfs_snapshot(const std::string& path) {
  // Most paths hold no such component at all.
  if (path.find(".zfs") == std::string::npos) return false;
  // Climbs from the path to its root. For "/tank/.zfs/snapshot/daily/a" it stops at "/tank/.zfs",
  // once "/tank/.zfs/snapshot" proves to be a folder; a relative path ends when its parent is
  // empty.
  std::filesystem::path at(path);
  for (;;) {
    if (at.filename() == ".zfs" && is_folder((at / "snapshot").string())) return true;
    if (!at.has_relative_path()) return false;
    std::filesystem::path parent = at.parent_path();
    if (parent == at || parent.empty()) return false;
    at = std::move(parent);
  }
}

Status mark_settled(SearchStore& store, const std::vector<DatedAheadFile>& files) {
  if (files.empty()) return {};
  auto connection = lock_store(store);
  return in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const DatedAheadFile& file : files) {
      // Matching on `modified` as well leaves a row alone if its time has changed since the walk.
      auto settle = c.cached("UPDATE files SET settled = ?2 WHERE path = ?1 AND modified = ?2");
      if (!settle) return settle.error();
      if (Status done = settle->bind_text(1, file.path).bind_int(2, file.modified).run(); !done) return done;
    }
    return {};
  });
}

namespace {

// Marked once every hash row was found beside a file row of its path, size
// and time; the store's triggers take the mark away with any change of a
// file row or a written hash row.
constexpr std::string_view kHashesMatchFiles = "hashes_match_files";

// With the mark standing, every hash row is a file the pass listed before its
// walk, at the size and time listed: only those the walk did not meet, found
// changed, or that lie in a snapshot can have gone stale. True when none of
// them has a stale hash row.
Result<bool> no_hash_went_stale(SearchStore& store, const KnownFiles& met, const std::vector<FoundFile>& changed) {
  std::vector<std::string> looked_at;
  for (const auto& [path, file] : met)
    if (!file.seen || in_zfs_snapshot(std::string(path))) looked_at.emplace_back(path);
  for (const FoundFile& found : changed) looked_at.push_back(found.path);
  std::vector<HashRow> rows;
  {
    auto connection = lock_store(store);
    // Without the mark, rows outside `looked_at` could be stale too, so false sends the caller to
    // the full check.
    if (!store_meta_get(*connection, kHashesMatchFiles)) return false;
    for (std::string& path : looked_at) {
      auto one = connection->cached("SELECT size, modified FROM hashes WHERE path = ?1");
      if (!one) return one.error();
      one->bind_text(1, path);
      auto row = one->step();
      if (!row) return row.error();
      if (*row) rows.push_back({std::move(path), one->int_at(0), one->int_at(1)});
    }
  }
  // Runs after the lock's block has ended, because an unseen file costs a stat.
  for (const HashRow& row : rows)
    if (hash_is_stale(row, &met)) return false;
  return true;
}

}  // namespace

void mark_hashes_matching(SearchStore& store) {
  auto connection = lock_store(store);
  (void)in_transaction(*connection, [](StoreConnection& c) -> Status {
    // One unmatched row is enough to withhold the mark; an empty hash table has none and is
    // marked.
    auto unmatched = c.prepare(
        "SELECT 1 FROM hashes h WHERE NOT EXISTS (SELECT 1 FROM files f WHERE f.path = h.path AND f.size = h.size "
        "AND f.modified = h.modified) LIMIT 1");
    if (!unmatched) return unmatched.error();
    auto any = unmatched->step();
    if (!any) return any.error();
    if (*any) return {};
    return store_meta_set(c, kHashesMatchFiles, "1");
  });
}

Status prune_hashes(SearchStore& store, const KnownFiles* met, const std::vector<FoundFile>& changed) {
  if (met != nullptr) {
    auto unchanged = no_hash_went_stale(store, *met, changed);
    if (!unchanged) return unchanged.error();
    if (*unchanged) return {};
  }
  std::vector<HashRow> rows;
  {
    auto connection = lock_store(store);
    auto all = connection->prepare("SELECT path, size, modified FROM hashes");
    if (!all) return all.error();
    for (;;) {
      auto row = all->step();
      if (!row) return row.error();
      if (!*row) break;
      rows.push_back({all->text_at(0), all->int_at(1), all->int_at(2)});
    }
  }
  std::vector<std::string> stale;
  for (const HashRow& row : rows)
    if (hash_is_stale(row, met)) stale.push_back(row.path);
  {
    auto connection = lock_store(store);
    Status dropped = in_transaction(*connection, [&](StoreConnection& c) -> Status {
      for (const std::string& path : stale) {
        auto drop = c.cached("DELETE FROM hashes WHERE path = ?1");
        if (!drop) return drop.error();
        if (Status done = drop->bind_text(1, path).run(); !done) return done;
      }
      return {};
    });
    if (!dropped) return dropped;
  }
  // Reached only once the stale rows are deleted, as one left behind could keep the mark from
  // being set.
  mark_hashes_matching(store);
  return {};
}

Status delete_orphan_chunks(SearchStore& store) {
  auto connection = lock_store(store);
  {
    // Most passes find no set-aside vector at all: a look spares them a write.
    auto any = connection->cached("SELECT 1 FROM chunks WHERE file < 0 LIMIT 1");
    if (!any) return any.error();
    auto found = any->step();
    if (!found) return found.error();
    if (!*found) return {};
  }
  // A set-aside vector carries its file's id negated: one with file -42 stays as long as files has
  // id 42.
  return connection->exec("DELETE FROM chunks WHERE file < 0 AND -file NOT IN (SELECT id FROM files)");
}

Status retry_failed_embeddings(SearchStore& store, std::uint64_t now) {
  // The subtraction is unsigned, so a `now` below 86400 gives 0 instead of wrapping; 1000000 gives
  // 913600.
  const std::int64_t day_ago = now >= 86400 ? static_cast<std::int64_t>(now - 86400) : 0;
  auto connection = lock_store(store);
  auto retry = connection->cached(
      "UPDATE files SET embedded = NULL WHERE embedded = 0 OR (embedded = 3 AND partial <= ?1)");
  if (!retry) return retry.error();
  return retry->bind_int(1, day_ago).run();
}

std::vector<std::string> paths_outside_roots(const KnownFiles& known, const std::vector<KeyRange>& withheld) {
  std::vector<std::string> out;
  for (const auto& [path, file] : known) {
    if (file.seen || path.starts_with("git:")) continue;
    bool kept = false;
    // Both bounds are exclusive: a path equal to `low` or `high` is not held back by that range.
    for (const KeyRange& range : withheld)
      if (path > range.low && path < range.high) {
        kept = true;
        break;
      }
    if (!kept) out.emplace_back(path);
  }
  return out;
}

}  // namespace quendral
