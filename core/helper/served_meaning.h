#pragma once
// Whether a running helper searches by meaning as [search] says: a helper
// reads its settings once, when it starts, so one started before
// config.toml was changed by hand still works by the old settings, and
// its answers say nothing of the new ones (no meaning, or another model).

#include "core/config/search_config.h"
#include "core/helper/index_status.h"

namespace quendral::helper {

// True when the helper whose status this is searches by meaning where
// `search` has it off, does not where `search` has it on, or does with
// another model. A helper that reads no words cannot search by meaning,
// nor one without all the files of the built-in model when that is the
// engine: then off is what `search` asks of it.
bool serves_other_meaning(const SearchConfig& search, const Status& status);

}  // namespace quendral::helper
