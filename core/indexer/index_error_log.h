#pragma once
// The indexer's short log of what went wrong, in the store's `errors` table
// (the 50 newest entries, never the newest one twice in a row), and the
// latest failure of the meaning engine and of a whole pass kept as text in
// the shared store for the helper's replies.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// Adds an entry. Never fails the caller: a failing read of the newest entry
// counts as none, and failures to write are dropped. Takes the store lock.
void log_index_error(SearchStore& store, const std::optional<std::string>& path, std::string_view what);

// log_index_error, then the text becomes the engine's last failure.
void record_meaning_error(SearchStore& store, const std::optional<std::string>& path, const std::string& what);

// For a failed pass: the helper log line "search store: " and the text, an
// entry with no path, and the text as the pass's failure. A success does
// nothing. `what` is the failure's display text.
void record_pass_error(SearchStore& store, const std::optional<std::string>& what);

}  // namespace quendral
