/*
 * Applies the outcome of a folder walk to the search tables. Changed archives are listed first,
 * while no lock is held; then one transaction forgets vanished paths, queues changed files,
 * compares archive members with their stored rows and records skipped folders, in that order.
 * Queuing a file means leaving its row with has_text NULL, which is how the reading pass finds it.
 * The steps share one list of touched ids, which reaches the caller if the whole transaction
 * succeeds; the first error ends it.
 */
#include "core/indexer/reconcile.h"

#include <map>
#include <tuple>

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/archive/listing_memory.h"
#include "core/index/archive_members.h"
#include "core/index/folder_rules.h"
#include "core/index/path_components.h"
#include "core/places/archive_suffixes.h"
#include "core/store/store_keys.h"

namespace quendral {
namespace {

// The condition on `path` that takes a path and everything below it.
constexpr const char kAtOrBelow[] = "(path = ?1 OR (path > ?2 AND path < ?3))";

// The reading of the ids and the deletes below build on this one query, so the ids reported as
// touched are those of the rows that go.
const std::string& vanished_ids_query() {
  static const std::string q = std::string("SELECT id FROM files WHERE ") + kAtOrBelow;
  return q;
}

// The deletes of a vanished path, those that select ids from `files` first.
const std::vector<std::string>& vanished_deletes() {
  static const std::vector<std::string> deletes = [] {
    const std::string& q = vanished_ids_query();
    const std::string w = kAtOrBelow;
    // The first four deletes find their rows through `files`, so they must run while those rows
    // exist; after the fifth, nothing links a passage to the path any more. Passages lie under the
    // file's id and, when set aside, under its negative: file 7 has them under 7 and -7.
    return std::vector<std::string>{
        "DELETE FROM text WHERE rowid IN (" + q + ")",
        "DELETE FROM chunks WHERE file IN (" + q + ")",
        "DELETE FROM chunks WHERE file IN (SELECT -id FROM files WHERE " + w + ")",
        "DELETE FROM positions WHERE file IN (" + q + ")",
        "DELETE FROM files WHERE " + w,
        "DELETE FROM hashes WHERE " + w,
        "DELETE FROM skipped WHERE " + w,
    };
  }();
  return deletes;
}

// The path is compared as a whole, so "/data/docs/" would miss a row stored as "/data/docs". A
// lone "/" stays as it is.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "/a/b" gives "/a" and "/a" gives "/"; "/" itself and a name without a slash give an empty
// string, which ends the climb in `kept_closed`.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return path.size() > 1 ? "/" : std::string();
  return path.substr(0, slash);
}

bool under_some_root(const std::string& folder, const std::vector<std::string>& roots) {
  for (const auto& root : roots)
    if (path_lies_in(folder, root)) return true;
  return false;
}

// Whether a build or cache folder between the archive and the roots keeps
// the archive closed.
bool kept_closed(const std::string& archive, const std::vector<std::string>& roots) {
  // Climbs from the archive's own folder and ends at the first folder outside the roots, so a
  // build folder above a root has no say. With an empty list of roots the loop does not run and
  // the archive counts as open.
  for (std::string folder = parent_of(archive); !folder.empty() && under_some_root(folder, roots);) {
    if (is_build_or_cache_folder(folder)) return true;
    if (folder == "/") break;
    folder = parent_of(folder);
  }
  return false;
}

Status bind_range(StoreStatement& statement, const std::string& path, const KeyRange& range) {
  statement.bind_text(1, path).bind_text(2, range.low).bind_text(3, range.high);
  return {};
}

Status forget_vanished(StoreConnection& c, TouchedFiles& touched, const std::string& vanished) {
  const std::string path = without_trailing_slashes(vanished);
  const KeyRange range = path_range_keys(path);
  {
    // The ids are read before the deletes, since afterwards no `files` row is left to take them
    // from.
    auto ids = c.cached(vanished_ids_query());
    if (!ids) return ids.error();
    TRY(bind_range(*ids, path, range));
    for (;;) {
      auto row = ids->step();
      if (!row) return row.error();
      if (!*row) break;
      touched.push_back(ids->int_at(0));
    }
  }
  for (const std::string& sql : vanished_deletes()) {
    auto statement = c.cached(sql);
    if (!statement) return statement.error();
    TRY(bind_range(*statement, path, range));
    TRY(statement->run());
  }
  return {};
}

Status queue_changed_file(StoreConnection& c, TouchedFiles& touched, const FoundFile& file) {
  // A path the store has no row for (every file of a first walk) is added
  // in one statement; only a path that has one is looked up and cleared.
  if (!file.cloud) {
    // Cloud files skip this statement because it writes `cloud` as NULL. One changed row means the
    // path was new: there is nothing to clear, and its id does not go on the touched list. No
    // changed row means the path is known, and the steps below reset it.
    auto add = c.cached(
        "INSERT INTO files(path, size, modified, has_text, cloud) VALUES (?1, ?2, ?3, NULL, NULL) "
        "ON CONFLICT(path) DO NOTHING");
    if (!add) return add.error();
    TRY(add->bind_text(1, file.path).bind_int(2, static_cast<std::int64_t>(file.size)).bind_int(3, file.modified).run());
    if (c.changes() == 1) return {};
  }
  std::optional<std::int64_t> id;
  {
    auto lookup = c.cached("SELECT id FROM files WHERE path = ?1");
    if (!lookup) return lookup.error();
    lookup->bind_text(1, file.path);
    auto row = lookup->step();
    if (!row) return row.error();
    if (*row) id = lookup->int_at(0);
  }
  // `false` keeps the `files` row, which the upsert below then updates in place. There is no id
  // when a cloud file is seen for the first time, and then nothing to clear.
  if (id) TRY(delete_file_rows(touched, c, *id, false));
  if (file.cloud) {
    auto drop = c.cached("DELETE FROM hashes WHERE path = ?1");
    if (!drop) return drop.error();
    TRY(drop->bind_text(1, file.path).run());
  }
  // The update clears the marks left from the old content along with has_text. INSERT OR REPLACE
  // would not do here: it deletes the old row first, and the file could come back under another
  // id.
  auto upsert = c.cached(
      "INSERT INTO files(path, size, modified, has_text, cloud) VALUES (?1, ?2, ?3, NULL, ?4) "
      "ON CONFLICT(path) DO UPDATE SET size = excluded.size, modified = excluded.modified, has_text = NULL, "
      "embedded = NULL, partial = NULL, cloud = excluded.cloud, settled = NULL");
  if (!upsert) return upsert.error();
  upsert->bind_text(1, file.path).bind_int(2, static_cast<std::int64_t>(file.size)).bind_int(3, file.modified);
  if (file.cloud) upsert->bind_int(4, 1);
  else upsert->bind_null(4);
  return upsert->run();
}

Status upsert_member(StoreConnection& c, const MemberFile& member) {
  auto upsert = c.cached(
      "INSERT INTO files(path, size, modified, has_text, inside) VALUES (?1, ?2, ?3, NULL, 1) "
      "ON CONFLICT(path) DO UPDATE SET size = excluded.size, modified = excluded.modified, has_text = NULL, "
      "embedded = NULL, partial = NULL, inside = 1");
  if (!upsert) return upsert.error();
  return upsert->bind_text(1, member.path)
      .bind_int(2, static_cast<std::int64_t>(member.size))
      .bind_int(3, member.modified)
      .run();
}

Status keep_members_in_line(StoreConnection& c, TouchedFiles& touched, const ArchiveMembers& listed) {
  struct Stored {
    std::int64_t id, size, modified;
  };
  // Listed members take their entries out of this map, and what is left over has gone from the
  // archive. With a and b stored, and an unchanged a and a new c listed, a is left alone, c gets a
  // row and b is deleted. An empty listing therefore deletes all member rows of the archive.
  std::map<std::string, Stored> stored;
  {
    // The range takes what lies below the archive but not the archive's own row, which
    // `queue_changed_file` has already dealt with.
    const KeyRange range = path_range_keys(listed.archive);
    auto rows = c.cached("SELECT path, id, size, modified FROM files WHERE path > ?1 AND path < ?2");
    if (!rows) return rows.error();
    rows->bind_text(1, range.low).bind_text(2, range.high);
    for (;;) {
      auto row = rows->step();
      if (!row) return row.error();
      if (!*row) break;
      stored[rows->text_at(0)] = Stored{rows->int_at(1), rows->int_at(2), rows->int_at(3)};
    }
  }
  for (const MemberFile& member : listed.members) {
    auto it = stored.find(member.path);
    if (it != stored.end()) {
      // Copied before the erase, which makes the iterator invalid.
      const Stored known = it->second;
      stored.erase(it);
      // With the same size and time the member keeps its text and passages, so a change to one
      // member does not send the others back to be read.
      if (known.size == static_cast<std::int64_t>(member.size) && known.modified == member.modified) continue;
      TRY(delete_file_rows(touched, c, known.id, false));
    }
    TRY(upsert_member(c, member));
  }
  for (const auto& [path, gone] : stored) TRY(delete_file_rows(touched, c, gone.id, true));
  return {};
}

// The skipped folders as measured (the last of two with one path counts);
// with `replace_all` they take the place of every row there was. Rows that
// stay as they were are not written again, so that a walk that found
// nothing new writes nothing.
Status record_skipped_folders(StoreConnection& c, const std::vector<SkippedFolder>& skipped, bool replace_all) {
  using Measure = std::pair<std::int64_t, std::int64_t>;
  std::map<std::string, Measure> measured;
  for (const SkippedFolder& folder : skipped)
    measured[folder.path] = Measure{static_cast<std::int64_t>(folder.bytes), static_cast<std::int64_t>(folder.files)};
  std::map<std::string, Measure> stored;
  {
    auto rows = c.cached("SELECT path, bytes, files FROM skipped");
    if (!rows) return rows.error();
    for (;;) {
      auto row = rows->step();
      if (!row) return row.error();
      if (!*row) break;
      stored.emplace(rows->text_at(0), Measure{rows->int_at(1), rows->int_at(2)});
    }
  }
  // Rows whose path was measured again are left to the next loop, which compares them. Without
  // `replace_all`, rows that were not measured this time stay.
  if (replace_all) {
    for (const auto& [path, measure] : stored) {
      if (measured.contains(path)) continue;
      auto drop = c.cached("DELETE FROM skipped WHERE path = ?1");
      if (!drop) return drop.error();
      TRY(drop->bind_text(1, path).run());
    }
  }
  for (const auto& [path, measure] : measured) {
    // A stored (4096, 3) against a measured (4096, 3) causes no write; a measured (5000, 3)
    // replaces the row.
    if (auto it = stored.find(path); it != stored.end() && it->second == measure) continue;
    auto record = c.cached("INSERT OR REPLACE INTO skipped(path, bytes, files) VALUES (?1, ?2, ?3)");
    if (!record) return record.error();
    TRY(record->bind_text(1, path).bind_int(2, measure.first).bind_int(3, measure.second).run());
  }
  return {};
}

}  // namespace

std::vector<ArchiveMembers> archive_members_of_changed(const std::vector<FoundFile>& changed,
                                                       const std::optional<std::vector<std::string>>& archive_roots) {
  std::vector<ArchiveMembers> out;
  for (const FoundFile& file : changed) {
    const std::size_t slash = file.path.rfind('/');
    const std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    if (!has_index_archive_suffix(name)) continue;
    // This entry is handed on even when its list stays empty, because `keep_members_in_line` needs
    // it to delete the member rows of an earlier listing.
    ArchiveMembers listed{file.path, {}};
    if (archive_roots && !kept_closed(file.path, *archive_roots)) {
      if (auto entries = list_archive_for_index(std::filesystem::path(file.path), file.size)) {
        for (const ArchiveEntry& entry : *entries) {
          if (entry.is_folder) continue;
          std::string joined = file.path + "/" + entry.path;
          // A member whose joined path is not valid UTF-8 gets no row; the rest of the archive is
          // still taken.
          if (!is_valid_utf8(joined)) continue;
          // A negative time becomes 0. The stored value is the clamped one, so the next listing
          // compares equal and the member is not queued again.
          listed.members.push_back(MemberFile{std::move(joined), entry.size, std::max<std::int64_t>(entry.mtime, 0)});
        }
      }
    }
    out.push_back(std::move(listed));
  }
  return out;
}

// The id is noted even when the row stays, since the text it stood for is gone either way. Without
// `whole`, the passages under the negative id are kept.
Status delete_file_rows(TouchedFiles& touched, StoreConnection& connection, std::int64_t id, bool whole) {
  touched.push_back(id);
  const auto by_id = [&](const char* sql, std::int64_t value) -> Status {
    auto statement = connection.cached(sql);
    if (!statement) return statement.error();
    return statement->bind_int(1, value).run();
  };
  TRY(by_id("DELETE FROM text WHERE rowid = ?1", id));
  TRY(by_id("DELETE FROM chunks WHERE file = ?1", id));
  TRY(by_id("DELETE FROM positions WHERE file = ?1", id));
  if (whole) {
    TRY(by_id("DELETE FROM chunks WHERE file = ?1", -id));
    TRY(by_id("DELETE FROM files WHERE id = ?1", id));
  }
  return {};
}

Result<TouchedFiles> reconcile_folder(SearchStore& store, const std::vector<std::string>& vanished,
                                      const std::vector<FoundFile>& changed, const std::vector<SkippedFolder>& skipped,
                                      bool clear_skipped, const std::optional<std::vector<std::string>>& archive_roots) {
  const std::vector<ArchiveMembers> archives = archive_members_of_changed(changed, archive_roots);
  TouchedFiles touched;
  auto connection = lock_store(store);
  // Vanished paths go first, so that a path in both lists ends with a freshly queued row and not
  // with none. Members come after them, because forgetting an archive's path also removes the
  // member rows below it. Skipped folders come last, or forgetting a path above them would take
  // their new rows away.
  Status done = in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const std::string& path : vanished) TRY(forget_vanished(c, touched, path));
    for (const FoundFile& file : changed) TRY(queue_changed_file(c, touched, file));
    for (const ArchiveMembers& listed : archives) TRY(keep_members_in_line(c, touched, listed));
    return record_skipped_folders(c, skipped, clear_skipped);
  });
  if (!done) return done.error();
  return touched;
}

void mark_walk_time(SearchStore& store, std::uint64_t seconds) {
  // `folders` has a lock of its own, apart from the store lock; the test and the write happen
  // under one hold of it.
  std::lock_guard guard(store.folders_lock);
  if (store.folders) store.folders->time = seconds;
}

}  // namespace quendral
