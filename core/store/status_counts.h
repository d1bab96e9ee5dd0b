#pragma once
// What the status request reports of the store: files read, waiting for and
// given vectors, the indexed folders with what lies under them, the size of
// its database, and which outside reading tools are installed. The counts
// scan whole tables, so they are kept for 2 seconds, and for 30 while
// nothing was written.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/store/search_store.h"

namespace quendral {

struct RootEntry {
  std::string folder;                   // as configured
  std::optional<std::string> location;  // where its files are stored, when reachable
  FolderTotals totals;                  // bytes and files stored under the location
  bool operator==(const RootEntry&) const = default;
};

struct ToolPresence {
  std::string name;
  bool present = false;
  bool operator==(const ToolPresence&) const = default;
};

struct IndexCounts {
  std::vector<RootEntry> roots;
  std::vector<ToolPresence> tools;  // tesseract, pdftoppm, soffice, gs
  std::uint64_t texts = 0;
  std::uint64_t meaning_pending = 0;   // settled files waiting for vectors
  std::uint64_t meaning_done = 0;
  std::uint64_t meaning_changing = 0;  // waiting, but changed too recently
  std::uint64_t meaning_passages = 0;
  std::uint64_t bytes = 0;  // the main database file
  bool operator==(const IndexCounts&) const = default;
};

// The last counts, when they were made (monotonic clock) and the
// connection's total-change count then.
struct StatusCache {
  std::mutex lock;
  std::optional<IndexCounts> counts;
  std::chrono::steady_clock::time_point made;
  std::int64_t total_changes = 0;
};

// The counts (all zero without a store: it could not be opened), from the
// cache when fresh enough. `now` is the monotonic time of the request.
IndexCounts index_status_counts(SearchStore* store, StatusCache& cache,
                                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace quendral
