#pragma once
// How much the store holds: the size of its file, and what it knows lies
// under one folder (the size request of the panels).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/store/search_store.h"

namespace quendral {

// The size of the main database file (its WAL not counted); 0 on error.
std::uint64_t store_size_bytes(SearchStore& store);

struct FolderSummary {
  std::int64_t bytes = 0;
  std::int64_t files = 0;
  std::uint64_t index_time = 0;
  bool operator==(const FolderSummary&) const = default;
};
// What the store knows lies under the folder, counted as measure_folder
// counts it: links, pipes, sockets and what lies under names that are not
// UTF-8 included (the rows of their folders among the skipped). None
// when no walk has listed the indexed folders yet, the folder lies in none
// of them, it lies inside a folder the walk skipped, or the store holds no
// file under it.
std::optional<FolderSummary> folder_store_summary(SearchStore& store, std::string_view folder);

}  // namespace quendral
