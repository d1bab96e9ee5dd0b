#pragma once
// Repository history in the search store: one entry per commit (its message,
// author and changed paths as text) under "git:<repo>/@history/<12 hex>", so
// that the search inside files finds commits too. Each pass adds the commits
// made since the head recorded in meta "history:<repo>", keeps the newest
// 2,000, starts a repository over when its history was rewritten, and
// forgets repositories no longer indexed, except those under an offline root.
// The store lock is never held while version control runs or while resting.

#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::size_t kHistoryEntriesKept = 2000;

// "git:<repo>/@history": the key every entry of the repository lies under.
std::string history_folder_path(const std::string& repo);

// Stopped early (the stop flag or the store's stop request), or the first
// store error. Failures of version control only skip a repository.
Result<bool> index_git_history(SearchStore& store, const std::vector<std::string>& repositories,
                               const std::vector<KeyRange>& withheld, const StopFlag& stop);

}  // namespace quendral
