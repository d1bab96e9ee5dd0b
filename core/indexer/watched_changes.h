#pragma once
// Between full passes the indexer keeps the store current from what the
// folder watcher reports: each changed path is checked against the indexed
// roots and the folder rules, compared with its stored row, and handed to
// the same reconcile and reading pass a full pass uses, without walking the
// roots again. Folders found skipped (or given a skip marker) are re-checked
// now and then: their rows are rebuilt when the marker came or went.

#include <set>
#include <string>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/indexer/index_pass.h"
#include "core/store/search_store.h"

namespace quendral {

// Applies the pending paths; archives written less than 3 s ago stay pending
// for a later application. Folders met that are skipped join `recheck`.
// Nothing is applied before a full pass has settled the roots.
Result<PassOutcome> apply_changes(SearchStore& store, const SearchConfig& config, const StopFlag& leave,
                                  std::set<std::string>& pending, std::set<std::string>& recheck);

// Rebuilds the rows of the folders to re-check; the set is emptied.
Result<PassOutcome> recheck_skipped(SearchStore& store, const SearchConfig& config, const StopFlag& leave,
                                    std::set<std::string>& recheck);

}  // namespace quendral
