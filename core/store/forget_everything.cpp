#include "core/store/forget_everything.h"

#include <mutex>

namespace quendral {

void submit_vectors_change(VectorsSlot& slot, VectorsChange change) {
  std::unique_lock index(slot.index_lock, std::try_to_lock);
  std::lock_guard queue(slot.queue_lock);
  if (!index.owns_lock()) {
    slot.queue.push_back(change);
    return;
  }
  // Until search by meaning keeps an index here, applying a change is
  // counting it.
  for (VectorsChange queued : slot.queue)
    if (queued == VectorsChange::Clear) ++slot.clears_applied;
  slot.queue.clear();
  if (change == VectorsChange::Clear) ++slot.clears_applied;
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
