#pragma once
// The commit lists of histories, kept in a process-wide cache keyed by the
// repository's state, so that listing a history again costs one version
// check and no log reading. Only git histories are cached; a list cut short
// by its time limit is not, unless it is full.

#include <cstddef>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/history/graph_store.h"
#include "core/history/history_paths.h"
#include "core/vcs/commit_graph.h"
#include "core/vcs/history_location.h"

namespace quendral::history {

// A history shows at most this many commits.
inline constexpr std::size_t kHistoryRows = 2000;
// The cache forgets everything at once when it holds this many lists.
inline constexpr std::size_t kCachedLists = 64;

// The commits of the history the location names, from the cache or read.
// `ahead` gets the first rows while a long log is still being read.
Result<SharedCommits> history_commits(const HistoryLocation& location, const vcs::RowsAhead* ahead = nullptr);

// A text that changes whenever the commits of the history may have changed:
// HEAD's id for the checked-out branch, else a hash of where HEAD and every
// branch (or the upstream) point. None when it cannot be told.
std::optional<std::string> history_version(const HistoryLocation& location);

// How many lists the cache holds now.
std::size_t cached_history_lists();

}  // namespace quendral::history
