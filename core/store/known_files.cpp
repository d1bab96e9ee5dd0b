#include "core/store/known_files.h"

namespace quendral {

Result<KnownFiles> list_files_on_disk(SearchStore& store) {
  auto connection = lock_store(store);
  auto statement = connection->prepare("SELECT path, size, modified, cloud IS NOT NULL FROM files WHERE inside IS NULL");
  if (!statement) return statement.error();
  KnownFiles known;
  for (;;) {
    auto row = statement->step();
    if (!row) return row.error();
    if (!*row) break;
    known[statement->text_at(0)] = KnownFile{statement->int_at(1), statement->int_at(2), statement->int_at(3) != 0, false};
  }
  return known;
}

}  // namespace quendral
