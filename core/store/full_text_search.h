#pragma once
// Words in files: one FTS5 query over the stored texts, leaving out the
// withheld folders (roots that could not be reached) and, with a scope, what
// lies outside it, both as key ranges on the path. A query the table rejects
// finds nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/search_hit.h"
#include "core/store/search_store.h"

namespace quendral {

struct TextSearch {
  std::vector<SearchHit> hits;  // in the store's rank order
  std::uint64_t count = 0;      // every match, before the limit
};

// Runs the count and the hits statements under one hold of the store lock.
// `limit` -1 means no limit. The scope also covers the history entries
// ("git:" paths) of repositories inside it.
TextSearch full_text_search(SearchStore& store, std::string_view fts_query, const std::optional<std::string>& scope,
                            std::int64_t limit);

// A hit from one row of the hits statement: a history entry loses its "git:"
// and its snippet is led by the commit subject when it does not hold it.
SearchHit text_hit_from_row(std::string_view path, std::string_view snippet,
                            const std::optional<std::string>& subject);

}  // namespace quendral
