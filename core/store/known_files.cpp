#include "core/store/known_files.h"

namespace quendral {

Result<KnownFiles> list_files_on_disk(SearchStore& store) {
  auto connection = lock_store(store);
  KnownFiles known;
  // Sized once for all the rows.
  auto count = connection->prepare("SELECT count(*) FROM files WHERE inside IS NULL");
  if (!count) return count.error();
  if (auto row = count->step(); row && *row) known.reserve(static_cast<std::size_t>(count->int_at(0)));
  // In the order of the paths, which the index on them gives without a sort,
  // so that the list needs none either.
  auto statement = connection->prepare(
      "SELECT path, size, modified, cloud IS NOT NULL FROM files WHERE inside IS NULL ORDER BY path");
  if (!statement) return statement.error();
  for (;;) {
    auto row = statement->step();
    if (!row) return row.error();
    if (!*row) break;
    known.add(statement->text_view_at(0),
              KnownFile{statement->int_at(1), statement->int_at(2), statement->int_at(3) != 0, false});
  }
  known.finish();
  return known;
}

}  // namespace quendral
