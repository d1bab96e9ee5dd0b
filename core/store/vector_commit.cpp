/*
 * Commits a transaction and brings the vectors index into line with it. The queue links the two
 * functions: a commit that finds the index busy adds to it, and the next holder empties it before
 * its own change.
 */
#include "core/store/vector_commit.h"

#include <mutex>

#include "core/store/sign_index.h"

namespace quendral {

void apply_vectors_change_held(VectorsSlot& slot, SignIndexChange change) {
  std::vector<SignIndexChange> queued;
  {
    // Swapping the queue out keeps its lock from being held while the changes are applied.
    std::lock_guard queue(slot.queue_lock);
    queued.swap(slot.queue);
  }
  for (const SignIndexChange& c : queued) {
    if (c.kind == SignIndexChange::Kind::Clear) ++slot.clears_applied;
    apply_sign_index_change(c, slot.index, true);
  }
  if (change.kind == SignIndexChange::Kind::Clear) ++slot.clears_applied;
  apply_sign_index_change(change, slot.index, false);
}

Status commit_with_vector_change(SearchStore& store, StoreConnection& connection, SignIndexChange change) {
  std::unique_lock index(store.vectors.index_lock, std::try_to_lock);
  Status committed = connection.exec("COMMIT");
  if (!committed) {
    if (connection.in_transaction()) (void)connection.exec("ROLLBACK");
    return committed;
  }
  if (index.owns_lock()) {
    apply_vectors_change_held(store.vectors, std::move(change));
  } else {
    std::lock_guard queue(store.vectors.queue_lock);
    store.vectors.queue.push_back(std::move(change));
  }
  return {};
}

}  // namespace quendral
