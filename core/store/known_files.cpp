#include "core/store/known_files.h"

namespace quendral {

Result<KnownFiles> list_files_on_disk(SearchStore& store) {
  auto connection = lock_store(store);
  KnownFiles known;
  // Sized once for all the rows: a home of a million files would otherwise
  // rehash the map some twenty times while it fills.
  auto count = connection->prepare("SELECT count(*) FROM files WHERE inside IS NULL");
  if (!count) return count.error();
  if (auto row = count->step(); row && *row) known.reserve(static_cast<std::size_t>(count->int_at(0)));
  auto statement = connection->prepare("SELECT path, size, modified, cloud IS NOT NULL FROM files WHERE inside IS NULL");
  if (!statement) return statement.error();
  for (;;) {
    auto row = statement->step();
    if (!row) return row.error();
    if (!*row) break;
    known.try_emplace(statement->text_at(0), KnownFile{statement->int_at(1), statement->int_at(2), statement->int_at(3) != 0, false});
  }
  return known;
}

}  // namespace quendral
