/*
 * Shortens stored texts over the cap, clears the files' `whole` mark, and separately shrinks the
 * database file. Trimming frees pages inside the database; compaction then hands them back to the
 * file system, so it is of use after the trimming.
 */
#include "core/store/whole_files_trim.h"

#include <optional>

namespace quendral {
namespace {

Status trim_one_file(StoreConnection& c, const TrimmedFile& file, const TextCapper& cap) {
  // The passages of a file read whole are sampled down once passages are
  // stored; until then only the text is capped.
  std::optional<std::string> body;
  {
    auto read = c.prepare("SELECT body FROM text WHERE rowid = ?1");
    if (read) {
      read->bind_int(1, file.id);
      auto row = read->step();
      if (row && *row) body = read->text_at(0);
    }
  }
  // A text of exactly the cap or less, or one that could not be read, is left as it is and only
  // the mark is cleared.
  if (body && body->size() > kSampledTextCap) {
    const std::string capped = cap(file.path, *body);
    auto drop = c.cached("DELETE FROM text WHERE rowid = ?1");
    if (!drop) return drop.error();
    if (Status done = drop->bind_int(1, file.id).run(); !done) return done;
    // Inserted under the same rowid, which is what ties a text to its file.
    auto insert = c.cached("INSERT INTO text(rowid, body) VALUES (?1, ?2)");
    if (!insert) return insert.error();
    if (Status done = insert->bind_int(1, file.id).bind_text(2, capped).run(); !done) return done;
  }
  auto unmark = c.cached("UPDATE files SET whole = NULL WHERE id = ?1");
  if (!unmark) return unmark.error();
  return unmark->bind_int(1, file.id).run();
}

}  // namespace

Status trim_formerly_whole_files(SearchStore& store, const std::vector<TrimmedFile>& files, const TextCapper& cap) {
  for (const TrimmedFile& file : files) {
    // Locked anew for each file, so other users of the store can get in between two files.
    auto connection = lock_store(store);
    Status done = in_transaction(*connection, [&](StoreConnection& c) { return trim_one_file(c, file, cap); });
    if (!done) return done;
  }
  return {};
}

Status compact_store(SearchStore& store) {
  auto connection = lock_store(store);
  std::int64_t current = 0;
  {
    auto mode = connection->prepare("PRAGMA auto_vacuum");
    if (!mode) return mode.error();
    auto row = mode->step();
    if (!row) return row.error();
    if (!*row) return Error::message("store.database", {{"detail", "PRAGMA auto_vacuum gave no row"}});
    current = mode->int_at(0);
  }
  // Mode 2 is incremental. For a database without auto-vacuum, SQLite applies the new mode only
  // when VACUUM rebuilds the file.
  Status vacuumed = current == 2 ? connection->exec("PRAGMA incremental_vacuum;")
                                 : connection->exec("PRAGMA auto_vacuum = INCREMENTAL; VACUUM;");
  if (!vacuumed) return vacuumed;
  // Comes last because the vacuum itself writes to the WAL.
  return connection->exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

}  // namespace quendral
