#include "core/store/forget_everything.h"

#include <mutex>

#include "core/store/vector_commit.h"

namespace quendral {

void submit_vectors_change(VectorsSlot& slot, VectorsChange change) {
  std::unique_lock index(slot.index_lock, std::try_to_lock);
  if (!index.owns_lock()) {
    std::lock_guard queue(slot.queue_lock);
    slot.queue.push_back(change);
    return;
  }
  apply_vectors_change_held(slot, change);
}

Status forget_everything(SearchStore& store) {
  {
    std::lock_guard lock(store.folders_lock);
    store.folders.reset();
  }
  store.stop_work = true;
  auto connection = lock_store(store);
  Status emptied = connection->exec(
      "DELETE FROM text; DELETE FROM files; DELETE FROM skipped; DELETE FROM hashes; DELETE FROM chunks; "
      "DELETE FROM positions; DELETE FROM errors; DELETE FROM slow; VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
  submit_vectors_change(store.vectors, VectorsChange::Clear);
  return emptied;
}

}  // namespace quendral
