#pragma once
// The embedding side of a round of the meaning pass: batches of several
// files go to the engine in one request, their vectors are written a file
// a transaction, and a whole file too long for its stored text is embedded
// from disk in portions under its negated id, replacing its old rows only
// once the new ones are at least as complete. The store lock is never held
// while the engine answers.

#include <chrono>
#include <optional>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/indexer/passage_producer.h"
#include "core/meaning/meaning_engine.h"
#include "core/store/search_store.h"

namespace quendral {

enum class RoundEnd { Finished, OutOfTime, Stopped };

// One round over `jobs` (newest first), its producer on a thread of its
// own. Ends when every file was handed over, at the deadline (checked
// after each request), on a stop, an interrupt or an engine out of use, or
// with a store error.
Result<RoundEnd> embed_round(SearchStore& store, const MeaningEngine& engine, std::vector<PassageJob> jobs,
                             const StopFlag& stop, std::chrono::steady_clock::time_point deadline,
                             const TextStreamer& stream);

// The file's `embedded` (and `partial`, when given: a value, or none for
// NULL) set only while its row still has this path, size and time.
// Whether it did. Store lock held.
Result<bool> set_embedded_if_unchanged(StoreConnection& connection, const PassageJob& file, int state,
                                       std::optional<std::optional<std::int64_t>> partial);

// The rows of `from` become rows of `to`. Store lock held.
Status move_chunks(StoreConnection& connection, std::int64_t to, std::int64_t from);

}  // namespace quendral
