#pragma once
// How a store transaction that changed stored vectors ends: the commit, then
// the matching change handed to the in-memory vectors index, or queued for
// its next holder while a search holds it. The index never sees a change of
// a transaction that was rolled back, and a commit never waits for a search.

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// Commits the open transaction of `connection` (the caller holds the store
// lock). The index lock is tried before the commit: when it is free the
// queued changes and then this one are applied after a successful commit;
// when it is held the change is queued. A failed commit is rolled back (when
// still inside the transaction), the change dropped and the error returned.
Status commit_with_vector_change(SearchStore& store, StoreConnection& connection, SignIndexChange change);

// Applies the queued changes and then `change`; the caller holds the index
// lock.
void apply_vectors_change_held(VectorsSlot& slot, SignIndexChange change);

// in_transaction, ending with commit_with_vector_change instead of a plain
// COMMIT.
template <class Body>
Status in_vector_transaction(SearchStore& store, StoreConnection& connection, SignIndexChange change, Body body) {
  if (Status begun = connection.exec("BEGIN DEFERRED"); !begun) return begun;
  Status done = body(connection);
  if (!done) {
    if (connection.in_transaction()) (void)connection.exec("ROLLBACK");
    return done;
  }
  return commit_with_vector_change(store, connection, change);
}

}  // namespace quendral
