/*
 * Replaces the stored text of a batch of files under one lock and one transaction, going record by
 * record through the flags in `files`, the old full-text row and the new one.
 */
#include "core/indexer/stored_text.h"

#include "core/base/try.h"

namespace quendral {

Status store_file_text(SearchStore& store, const std::vector<FileText>& texts) {
  auto connection = lock_store(store);
  return in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const FileText& record : texts) {
      auto mark = record.whole ? c.cached("UPDATE files SET has_text = ?2, whole = CASE WHEN ?3 THEN modified END "
                                          "WHERE id = ?1")
                               : c.cached("UPDATE files SET has_text = ?2 WHERE id = ?1");
      if (!mark) return mark.error();
      mark->bind_int(1, record.id).bind_int(2, record.text ? 1 : 0);
      // Only the statement chosen for a set `whole` has a third parameter to bind.
      if (record.whole) mark->bind_int(3, *record.whole ? 1 : 0);
      TRY(mark->run());
      // Runs for every record: a file read again must not meet its old row at the insert, and one
      // without text must lose it.
      auto drop = c.cached("DELETE FROM text WHERE rowid = ?1");
      if (!drop) return drop.error();
      TRY(drop->bind_int(1, record.id).run());
      if (record.text) {
        auto insert = c.cached("INSERT INTO text(rowid, body) VALUES (?1, ?2)");
        if (!insert) return insert.error();
        TRY(insert->bind_int(1, record.id).bind_text(2, *record.text).run());
      }
    }
    if (!texts.empty()) TRY(store_meta_set(c, "read_at", std::to_string(store_now_seconds())));
    return {};
  });
}

}  // namespace quendral
