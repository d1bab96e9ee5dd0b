#pragma once
// The search helper's one handle on search.db, shared by all its threads
// through a shared_ptr: the connection behind the store lock, and the smaller
// fields the store, the searches and the indexer share, each behind its own
// lock or atomic.
//
// Lock order: the folder-list lock is taken alone, before the store lock;
// under the store lock only the vectors locks (the index lock only tried)
// and, briefly, the withheld-folders lock may be taken; the configured-roots
// lock is taken only alone. The store lock is not re-entrant: an operation
// that holds it never calls another that takes it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/store/sign_index_types.h"
#include "core/store/store_connection.h"
#include "core/store/store_keys.h"

namespace quendral {

class LogCheckpointer;

// The reachable roots of the last full indexing pass and the time of the
// index, in Unix seconds.
struct IndexedFolders {
  std::vector<std::string> roots;
  std::uint64_t time = 0;
};

// The slot of the in-memory vectors index: the index lock (held while a
// search scores, only ever tried by writers) with the index, empty until a
// search loads it, and the queue of changes that a writer who found it held
// leaves for the next holder.
struct VectorsSlot {
  std::mutex index_lock;
  std::optional<SignIndex> index;
  // When the last load failed: the index then stands empty and is loaded
  // again by a search a minute later.
  std::optional<std::chrono::steady_clock::time_point> load_failed_at;
  std::mutex queue_lock;
  std::vector<SignIndexChange> queue;
  std::uint64_t clears_applied = 0;
};

// The engine that turns text into vectors; search by meaning defines it.
struct MeaningEngine;

// A cloud-storage folder among the indexed places: its service and folder.
struct CloudPlace {
  std::string service;
  std::string folder;
  bool operator==(const CloudPlace&) const = default;
};

struct SearchStore {
  std::filesystem::path path;

  std::mutex store_lock;
  StoreConnection connection;
  // Copies the write-ahead log back off the writer's thread; dropped before
  // the connection.
  std::unique_ptr<LogCheckpointer> checkpointer;

  std::mutex folders_lock;
  std::optional<IndexedFolders> folders;
  std::mutex configured_roots_lock;
  std::vector<std::string> configured_roots;
  std::mutex withheld_lock;
  std::vector<std::string> withheld_folders;

  VectorsSlot vectors;

  // The files the reading pass is about to read, lowered as it reads them.
  std::atomic<std::uint64_t> pending{0};
  // Files whose vectors are being made again under a new passage scheme; the
  // meaning pass takes it over by swapping in 0.
  std::atomic<std::uint64_t> renew{0};
  // The measured time a passage takes to embed, in ms; 0 before the first.
  std::atomic<std::uint64_t> ms_per_passage{0};
  std::int64_t settle_seconds = 300;

  // Asks the indexer to begin its next cycle at once (and not to wait for
  // mains power); the indexer clears it when the cycle begins.
  std::atomic<bool> index_now{false};
  // Asks the passes under way to stop (forgetting sets it); cleared when the
  // indexer begins its next cycle.
  std::atomic<bool> stop_work{false};
  // The reading pass waits because the machine runs on battery.
  std::atomic<bool> paused{false};
  // The indexer's last failure.
  std::mutex error_lock;
  std::optional<std::string> error;

  // Search by meaning: on once the helper made its engine at the start; the
  // engine itself; the engine's last failure, and when a find last gave up
  // waiting for its query's vector (both under the error's lock).
  std::atomic<bool> meaning_on{false};
  std::mutex meaning_engine_lock;
  std::shared_ptr<MeaningEngine> meaning_engine;
  std::mutex meaning_error_lock;
  std::optional<std::string> meaning_error;
  std::optional<std::chrono::steady_clock::time_point> find_wait_ran_out;

  // The cloud-storage folders among the indexed places, for the status.
  std::mutex clouds_lock;
  std::vector<CloudPlace> clouds;

  SearchStore(std::filesystem::path file, StoreConnection conn);
  ~SearchStore();
};

// The connection, held under the store lock for as long as the guard lives.
class StoreGuard {
 public:
  explicit StoreGuard(SearchStore& store) : lock_(store.store_lock), connection_(store.connection) {}
  StoreConnection& operator*() { return connection_; }
  StoreConnection* operator->() { return &connection_; }

 private:
  std::unique_lock<std::mutex> lock_;
  StoreConnection& connection_;
};

inline StoreGuard lock_store(SearchStore& store) { return StoreGuard(store); }

// Runs `body` (a Status returning function of the locked connection) inside
// "BEGIN DEFERRED" ... "COMMIT". When anything fails the transaction is
// abandoned: "ROLLBACK" runs when the connection is still inside it (its own
// failure ignored) and the first error is returned. The caller holds the
// store lock across the whole call.
template <class Body>
Status in_transaction(StoreConnection& connection, Body body) {
  if (Status begun = connection.exec("BEGIN DEFERRED"); !begun) return begun;
  Status done = body(connection);
  if (done) done = connection.exec("COMMIT");
  if (!done && connection.in_transaction()) (void)connection.exec("ROLLBACK");
  return done;
}

// A `meta` value; none when missing and on every error. Store lock held.
std::optional<std::string> store_meta_get(StoreConnection& connection, std::string_view key);
// Writes a `meta` value. Store lock held.
Status store_meta_set(StoreConnection& connection, std::string_view key, std::string_view value);
// Takes the store lock and writes the value, or deletes the key when none.
Status store_meta_put(SearchStore& store, std::string_view key, const std::optional<std::string>& value);

// The recorded (bytes, files) of a skipped folder; none when the path is not
// valid UTF-8, has no row, or on any error. Store lock held.
struct FolderTotals {
  std::int64_t bytes = 0;
  std::int64_t files = 0;
  bool operator==(const FolderTotals&) const = default;
};
std::optional<FolderTotals> skipped_totals(StoreConnection& connection, std::string_view folder);

// Two sums over the rows of `table` in the key range (archive members never
// count in "files"); (0, 0) over an empty range. `table` and the columns are
// the program's own fixed names. Store lock held.
Result<std::pair<std::int64_t, std::int64_t>> sum_under_folder(StoreConnection& connection, const KeyRange& range,
                                                               std::string_view table, std::string_view first,
                                                               std::string_view second);

// The measured transcription speed from meta "whisper_rate"; none when
// missing, unreadable or not a number. Takes the store lock.
std::optional<double> whisper_rate(SearchStore& store);

// A decimal number with at most one leading "+", fitting in 64 bits.
std::optional<std::uint64_t> parse_store_number(std::string_view text);

// Now in whole seconds since the Unix epoch (0 before it).
std::int64_t store_now_seconds();

}  // namespace quendral
