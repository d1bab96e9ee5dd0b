#pragma once
// Forgetting: the store emptied but for its roots, its meta values (the
// settings echoes, the passage scheme, the history marks) and the
// transcripts, and the work under way asked to stop.

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// Empties the store but its roots, meta values and transcripts, and asks
// the work under way to stop.
Status forget_everything(SearchStore& store);


// Hands the change to the vectors index: applied at once, after the changes
// queued before it, when the index is free; queued for the next holder when a
// search holds it. The caller may hold the store lock.
void submit_vectors_change(VectorsSlot& slot, VectorsChange change);

}  // namespace quendral
