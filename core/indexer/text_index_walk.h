#pragma once
// The indexer thread of the search helper: at its start and every 600
// seconds (at once on a request to index now, or after forgetting) it
// walks the folders read for their text, brings the store in line with the
// disk, and reads the text of every new or changed file.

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

// The thread body: walks until `leave` is set. The changed paths the name
// index reports are taken off the channel and left to the next walk.
void run_text_indexer(std::shared_ptr<SearchStore> store, SearchConfig config, StopFlag leave,
                      Receiver<ChangedPaths> changes, PassErrorText error_text);

}  // namespace quendral
