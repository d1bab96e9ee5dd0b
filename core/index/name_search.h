#pragma once
// Finding names in the name index: the entries whose names match a find
// query, optionally only below one folder, ranked (exact names before the
// others, below the home folder before elsewhere) and cut to a number, with
// the total count. The scans run on the work pool over the names text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/name_index.h"
#include "core/index/name_query.h"
#include "core/index/search_hit.h"

namespace quendral {

struct NameResults {
  std::vector<SearchHit> hits;
  std::uint64_t total = 0;   // matches before the cut
  std::uint64_t micros = 0;  // time the search took
};

// The caller holds the index's read lock. A query without terms, or a scope
// the index does not hold, finds nothing.
NameResults name_search(const NameIndex& index, std::string_view query, std::optional<std::string_view> scope,
                        std::uint64_t max_results);

// The answer to a name search request: name_search under the read lock,
// then each hit's path as it is on disk (path_on_disk.h). An index whose
// file changed under its mapping (mapped_file_intact) finds nothing and
// tells its owner (SharedNameIndex::file_changed).
NameResults handle_name_search(const SharedNameIndex& shared, std::string_view query,
                               std::optional<std::string_view> scope, std::uint64_t max_results);

struct FoundEntry {
  std::uint32_t id = 0;
  std::uint64_t path_hash = 0;
};
// The entry of a folder (or gathered archive) by its path, found through the
// chained path hashes and checked against its full path at the end.
std::optional<FoundEntry> find_entry_by_path(const NameIndex& index, std::string_view path);

// The entry's full path; none when it or a folder above it is deleted.
std::optional<std::string> entry_path(const NameIndex& index, std::uint32_t id);

// Whether the entry matches the query (names from `names`: the stored or the
// folded text), and lies below `scope` when one is given; root entries and
// entries that are, or lie below, a deleted folder never match.
bool entry_matches(const NameIndex& index, std::string_view names, std::uint32_t id, const NameQuery& query,
                   std::optional<std::uint32_t> scope);

// Entries less deleted ones, read under the read lock.
std::uint64_t live_entry_count(const SharedNameIndex& shared);

}  // namespace quendral
