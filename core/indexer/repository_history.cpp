/*
 * Keeps the commit messages of repositories as searchable entries and adds to them pass by pass. A
 * pass first forgets recorded repositories that are no longer given, then compares the head of
 * each given one with the head recorded in meta. New commits are stored as a `files` row plus a
 * `text` row under the same id, entries beyond the limit are dropped through `reconcile_folder`,
 * and the new head is recorded last. A repository whose recorded head is not an ancestor of the
 * current one starts from nothing.
 */
#include "core/indexer/repository_history.h"

#include <chrono>
#include <set>

#include "core/base/utf8.h"
#include "core/history/history_paths.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/reconcile.h"
#include "core/vcs/detect_vcs.h"

namespace quendral {
namespace {

std::string history_key(const std::string& repo) { return "history:" + repo; }

Result<std::vector<std::string>> recorded_repositories(SearchStore& store) {
  auto connection = lock_store(store);
  // The prefix "history:" has 8 characters and substr counts from 1, so the repository's path
  // begins at 9.
  auto rows = connection->prepare("SELECT substr(key, 9) FROM meta WHERE key LIKE 'history:%'");
  if (!rows) return rows.error();
  std::vector<std::string> out;
  for (;;) {
    auto row = rows->step();
    if (!row) return row.error();
    if (!*row) break;
    out.push_back(rows->text_at(0));
  }
  return out;
}

// Forgets every entry of the repository and its recorded head together, so
// that a later pass never asks only for commits newer than a head whose
// older entries are gone.
Status forget_repository(SearchStore& store, const std::string& repo) {
  auto forgotten = reconcile_folder(store, {history_folder_path(repo)}, {}, {}, false, std::nullopt);
  if (!forgotten) return forgotten.error();
  return store_meta_put(store, history_key(repo), std::nullopt);
}

Status store_commits(SearchStore& store, const std::string& repo, const std::vector<vcs::LogRecord>& commits,
                     std::vector<std::string>& surplus) {
  auto connection = lock_store(store);
  Status stored = in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const vcs::LogRecord& commit : commits) {
      // has_text is 1 from the start, which keeps the reading pass from looking for a file at this
      // path.
      auto entry = c.cached("INSERT OR IGNORE INTO files(path, size, modified, has_text) VALUES (?1, 0, ?2, 1)");
      if (!entry) return entry.error();
      const std::string path = history::history_commit_path(repo, commit.id);
      if (Status done = entry->bind_text(1, path).bind_int(2, static_cast<std::int64_t>(commit.time)).run(); !done)
        return done;
      // No changed row means the commit is stored already; a second `text` row is not added for
      // it.
      if (c.changes() != 1) continue;
      // Must be asked before the insert into `text`, which would change the last row id. The two
      // rows are linked by sharing this id.
      const auto id = query_int(c, "SELECT last_insert_rowid()");
      if (!id) return Error::message("store.database", {{"detail", "no id for a new history entry"}});
      auto text = c.cached("INSERT INTO text(rowid, body) VALUES (?1, ?2)");
      if (!text) return text.error();
      if (Status done = text->bind_int(1, *id).bind_text(2, commit.text).run(); !done) return done;
    }
    return {};
  });
  if (!stored) return stored;
  const KeyRange range = path_range_keys(history_folder_path(repo));
  // SQLite takes an OFFSET only after a LIMIT, and -1 means no limit. With 2,003 entries, newest
  // first, the offset of 2,000 leaves the 3 oldest as surplus.
  auto oldest = connection->prepare(
      "SELECT path FROM files WHERE path > ?1 AND path < ?2 ORDER BY modified DESC LIMIT -1 OFFSET ?3");
  if (!oldest) return oldest.error();
  oldest->bind_text(1, range.low).bind_text(2, range.high).bind_int(3, static_cast<std::int64_t>(kHistoryEntriesKept));
  for (;;) {
    auto row = oldest->step();
    if (!row) return row.error();
    if (!*row) break;
    surplus.push_back(oldest->text_at(0));
  }
  return {};
}

}  // namespace

std::string history_folder_path(const std::string& repo) {
  // Built with an empty commit id so that it follows the same scheme as the entries; the trailing
  // slash goes, since the ranges are made from the folder's own path.
  std::string key = history::history_commit_path(repo, "");
  while (key.ends_with('/')) key.pop_back();
  return key;
}

Result<bool> index_git_history(SearchStore& store, const std::vector<std::string>& repositories,
                               const std::vector<KeyRange>& withheld, const StopFlag& stop) {
  auto recorded = recorded_repositories(store);
  if (!recorded) return recorded.error();
  std::set<std::string> found;
  for (const std::string& repo : repositories)
    if (is_valid_utf8(repo)) found.insert(repo);
  for (const std::string& repo : *recorded) {
    // A repository in a withheld range may be missing just because its root is offline, so its
    // entries and head are kept.
    if (found.contains(repo) || in_passed_over(withheld, repo)) continue;
    if (Status done = forget_repository(store, repo); !done) return done.error();
  }

  for (const std::string& repo : repositories) {
    if (stop_or_interrupt(store, stop)) return true;
    if (!is_valid_utf8(repo)) continue;
    std::optional<std::string> last;
    {
      auto connection = lock_store(store);
      last = store_meta_get(*connection, history_key(repo));
    }
    const vcs::Vcs& backend = vcs::detect_vcs(repo);
    const auto head = backend.resolve_rev(repo, "HEAD");
    if (!head) continue;
    const bool descends = last && backend.is_ancestor(repo, *last, *head);
    if (last && *last == *head) continue;
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> since;
    // Commits are asked for from the recorded head on only if the current head descends from it.
    // Otherwise, and also on a first pass, whatever is stored is forgotten and `since` stays
    // empty, which asks for the history anew.
    if (last && descends) {
      since = last;
    } else if (Status forgotten = forget_repository(store, repo); !forgotten) {
      return forgotten.error();
    }
    auto commits = backend.commit_messages(repo, *head, since, kHistoryEntriesKept);
    // A head with no commit behind it means the listing failed: the head is
    // not recorded, so the next pass asks for the whole history again.
    if (!commits || (commits->empty() && !since)) continue;
    std::vector<std::string> surplus;
    if (Status stored = store_commits(store, repo, *commits, surplus); !stored) return stored.error();
    if (!surplus.empty()) {
      auto dropped = reconcile_folder(store, surplus, {}, {}, false, std::nullopt);
      if (!dropped) return dropped.error();
    }
    // Recorded after the entries are stored. If a store error ends the pass earlier, the old head
    // stays, the next pass lists the same commits again, and those already stored are ignored.
    if (Status noted = store_meta_put(store, history_key(repo), *head); !noted) return noted.error();
    rest_after_work(store, started, stop);
  }
  return false;
}

}  // namespace quendral
