#pragma once
// The text index's walk: the folders read for their text walked, the store
// brought in line with the disk, and the text of every new or changed file
// read. The indexer's full pass (index_pass.h) wraps the same steps with the
// roots, echoes, history and upkeep.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/platform/folder_watch.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::int64_t WALK_EVERY_SECONDS = 600;

// The folders read for their text: `text_roots`, or the home folder.
std::vector<std::string> text_index_roots(const SearchConfig& config);

// One walk and its passes. Stopped early (by `leave` or the store's stop
// request), or the first store error.
Result<bool> run_text_index_walk(SearchStore& store, const SearchConfig& config, const StopFlag& leave);

using PassErrorText = std::function<std::string(const Error&)>;

}  // namespace quendral
