/*
 * Keeps the `transcripts` table as a queue with one row for a recording's path key. A request adds
 * or renews rows, stopping deletes the unfinished ones, and a lookup reads a row and works out its
 * place. The column `finished` is 0 while a row waits or is under way, 1 when done and 2 when
 * failed; `done` above 0 tells under way from waiting. The functions take the store lock
 * themselves.
 */
#include "core/store/transcripts.h"

#include <sys/stat.h>

namespace quendral {

Result<std::uint64_t> store_transcribe_request(SearchStore* store, Result<std::uint64_t> missing_store_answer,
                                               const std::vector<std::string>& paths) {
  if (store == nullptr) return missing_store_answer;
  auto connection = lock_store(*store);
  std::uint64_t queued = 0;
  // One transaction covers the whole request, so a failing statement also undoes the rows queued
  // for earlier paths.
  Status done = in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const auto& path : paths) {
      const auto key = store_path_key(path);
      struct stat st {};
      // A path that has no key or cannot be examined is passed over without an error and is not
      // counted.
      if (!key || ::stat(path.c_str(), &st) != 0) continue;
      const std::int64_t size = st.st_size;
      // Times at or before the epoch become 0, both in the comparison and in the stored row.
      const std::int64_t modified = st.st_mtime > 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
      {
        auto existing = c.cached("SELECT size, modified, finished FROM transcripts WHERE path = ?1");
        if (!existing) return existing.error();
        existing->bind_text(1, *key);
        auto row = existing->step();
        if (!row) return row.error();
        // Waiting, under way or done for this very version of the file.
        if (*row && existing->int_at(2) != 2 && existing->int_at(0) == size && existing->int_at(1) == modified)
          continue;
      }
      // Replacing the row puts the columns not named here back to their defaults, so nothing of a
      // failed or outdated transcript is carried over, and the new `asked` places it behind
      // earlier requests.
      auto insert = c.cached("INSERT OR REPLACE INTO transcripts(path, size, modified, asked) VALUES (?1, ?2, ?3, ?4)");
      if (!insert) return insert.error();
      if (Status s = insert->bind_text(1, *key).bind_int(2, size).bind_int(3, modified).bind_int(4, store_now_seconds()).run();
          !s)
        return s;
      ++queued;
    }
    return {};
  });
  if (!done) return done.error();
  return queued;
}

Result<std::uint64_t> drop_unfinished_transcripts(SearchStore& store) {
  auto connection = lock_store(store);
  if (Status s = connection->exec("DELETE FROM transcripts WHERE finished = 0"); !s) return s.error();
  return static_cast<std::uint64_t>(connection->changes());
}

std::optional<StoredTranscript> transcript_of_path(SearchStore& store, std::string_view path) {
  const auto key = store_path_key(path);
  if (!key) return std::nullopt;
  // The lock is held to the end, so the row and the counts describe the same state of the queue.
  auto connection = lock_store(store);
  auto statement = connection->cached("SELECT text, finished, done, length, asked FROM transcripts WHERE path = ?1");
  if (!statement) return std::nullopt;
  statement->bind_text(1, *key);
  auto row = statement->step();
  if (!row || !*row) return std::nullopt;
  StoredTranscript t;
  t.text = statement->text_at(0);
  const std::int64_t finished = statement->int_at(1);
  t.done = statement->int_at(2);
  t.length = statement->optional_int_at(3);
  const std::int64_t asked = statement->int_at(4);
  if (finished != 0) {
    t.finished = finished == 1;
    t.failed = finished == 2;
    return t;
  }
  if (t.done > 0) {
    t.place = 0;
    return t;
  }
  // A failed count gives 0, so the place is still at least 1. With two recordings asked for
  // earlier and one under way, the place is 1 + 2 + 1 = 4.
  const auto count = [&](std::string_view sql, bool with_asked) -> std::uint64_t {
    auto s = connection->cached(sql);
    if (!s) return 0;
    if (with_asked)
      s->bind_int(1, asked).bind_text(2, *key);
    else
      s->bind_text(1, *key);
    auto r = s->step();
    return r && *r && s->int_at(0) > 0 ? static_cast<std::uint64_t>(s->int_at(0)) : 0;
  };
  // The worker's order: recordings under way first, then by asked, then path.
  t.place = 1 +
            count("SELECT count(*) FROM transcripts WHERE finished = 0 AND done = 0 AND (asked < ?1 OR (asked = ?1 AND "
                  "path < ?2))",
                  true) +
            count("SELECT count(*) FROM transcripts WHERE finished = 0 AND done > 0 AND path != ?1", false);
  return t;
}

}  // namespace quendral
