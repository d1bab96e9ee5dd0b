#include "core/store/vector_commit.h"

#include <mutex>

namespace quendral {

void apply_vectors_change_held(VectorsSlot& slot, VectorsChange change) {
  std::lock_guard queue(slot.queue_lock);
  // Until search by meaning keeps an index here, applying a change is
  // counting it.
  for (VectorsChange queued : slot.queue)
    if (queued == VectorsChange::Clear) ++slot.clears_applied;
  slot.queue.clear();
  if (change == VectorsChange::Clear) ++slot.clears_applied;
}

Status commit_with_vector_change(SearchStore& store, StoreConnection& connection, VectorsChange change) {
  std::unique_lock index(store.vectors.index_lock, std::try_to_lock);
  Status committed = connection.exec("COMMIT");
  if (!committed) {
    if (connection.in_transaction()) (void)connection.exec("ROLLBACK");
    return committed;
  }
  if (index.owns_lock()) {
    apply_vectors_change_held(store.vectors, change);
  } else {
    std::lock_guard queue(store.vectors.queue_lock);
    store.vectors.queue.push_back(change);
  }
  return {};
}

}  // namespace quendral
