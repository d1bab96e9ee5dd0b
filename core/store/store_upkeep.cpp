#include "core/store/store_upkeep.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/fs/path_facts.h"

namespace quendral {
namespace {

struct HashRow {
  std::string path;
  std::int64_t size = 0;
  std::int64_t modified = 0;
};

bool hash_is_stale(const HashRow& row) {
  if (in_zfs_snapshot(row.path)) return true;
  struct stat st {};
  if (::stat(row.path.c_str(), &st) != 0) return true;
  const std::int64_t seconds = st.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
  return static_cast<std::int64_t>(st.st_size) != row.size || seconds != row.modified;
}

}  // namespace

bool in_zfs_snapshot(const std::string& path) {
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
      auto settle = c.cached("UPDATE files SET settled = ?2 WHERE path = ?1 AND modified = ?2");
      if (!settle) return settle.error();
      if (Status done = settle->bind_text(1, file.path).bind_int(2, file.modified).run(); !done) return done;
    }
    return {};
  });
}

Status prune_hashes(SearchStore& store) {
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
    if (hash_is_stale(row)) stale.push_back(row.path);
  auto connection = lock_store(store);
  return in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const std::string& path : stale) {
      auto drop = c.cached("DELETE FROM hashes WHERE path = ?1");
      if (!drop) return drop.error();
      if (Status done = drop->bind_text(1, path).run(); !done) return done;
    }
    return {};
  });
}

Status delete_orphan_chunks(SearchStore& store) {
  auto connection = lock_store(store);
  return connection->exec("DELETE FROM chunks WHERE file < 0 AND -file NOT IN (SELECT id FROM files)");
}

Status retry_failed_embeddings(SearchStore& store, std::uint64_t now) {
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
