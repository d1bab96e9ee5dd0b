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


}  // namespace quendral
