#include "core/indexer/meaning_pass.h"

#include <optional>

#include "core/base/try.h"
#include "core/indexer/duplicate_hashes.h"
#include "core/indexer/passage_vectors.h"
#include "core/indexer/reading_pass.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/ollama_digest.h"
#include "core/store/meaning_search.h"
#include "core/store/vector_commit.h"

namespace quendral {
namespace {

constexpr std::string_view kModelKey = "meaning_model";
constexpr std::string_view kDigestKey = "meaning_digest";
constexpr std::int64_t kRoundFiles = 64;

std::string_view without_latest(std::string_view key) {
  if (key.starts_with("ollama:") && key.ends_with(":latest")) key.remove_suffix(7);
  return key;
}

// A new model's vectors do not compare with the old ones: they all go,
// and the key and digest are written, in one transaction. Two names that
// Ollama lists with one digest are one model. A model without a known
// digest leaves none behind, so that a later model cannot match the digest
// of vectors that are no longer there.
Status adopt_model(SearchStore& store, const std::string& key, const std::optional<std::string>& digest) {
  auto connection = lock_store(store);
  const std::optional<std::string> stored = store_meta_get(*connection, kModelKey);
  const std::optional<std::string> stored_digest = store_meta_get(*connection, kDigestKey);
  const bool same = (stored && same_model_key(*stored, key)) || (digest && stored_digest == digest);
  const auto record = [&](StoreConnection& c) -> Status {
    if (Status s = store_meta_set(c, kModelKey, key); !s) return s;
    if (digest) return store_meta_set(c, kDigestKey, *digest);
    if (same) return {};
    return c.exec("DELETE FROM meta WHERE key = 'meaning_digest'");
  };
  if (same) return record(*connection);
  return in_vector_transaction(store, *connection, SignIndexChange::Clear, [&](StoreConnection& c) -> Status {
    if (Status s = c.exec("DELETE FROM chunks; UPDATE files SET embedded = NULL WHERE embedded IS NOT NULL"); !s)
      return s;
    return record(c);
  });
}

// The next round's files: settled, with text and still without vectors,
// newest first.
Result<std::vector<PassageJob>> next_round(SearchStore& store) {
  const std::int64_t cutoff = std::max<std::int64_t>(0, store_now_seconds() - store.settle_seconds);
  auto connection = lock_store(store);
  auto rows = connection->cached(
      "SELECT id, path, size, modified, whole IS NOT NULL AND whole = modified FROM files WHERE has_text = 1 AND "
      "embedded IS NULL AND id > 0 AND (modified <= ?2 OR settled = modified) ORDER BY modified DESC LIMIT ?1");
  if (!rows) return rows.error();
  rows->bind_int(1, kRoundFiles).bind_int(2, cutoff);
  std::vector<PassageJob> jobs;
  while (TRY(rows->step()))
    jobs.push_back(PassageJob{rows->text_at(1), rows->int_at(0), rows->int_at(2), rows->int_at(3), rows->int_at(4) != 0});
  return jobs;
}

// The renewal under a new passage scheme has reached every file.
Status end_renewal(SearchStore& store) {
  if (store.renew.exchange(0) == 0) return {};
  return store_meta_put(store, "renew", std::nullopt);
}

}  // namespace

bool same_model_key(std::string_view a, std::string_view b) { return without_latest(a) == without_latest(b); }

Result<bool> meaning_pass(SearchStore& store, const StopFlag& leave, std::chrono::seconds slice,
                          const TextStreamer& stream) {
  const auto deadline = std::chrono::steady_clock::now() + slice;
  if (TRY(hash_duplicate_candidates(store, leave, deadline))) return true;
  if (stop_or_interrupt(store, leave)) return false;

  const std::shared_ptr<MeaningEngine> engine = current_meaning_engine(store);
  if (!engine) return false;
  TRY(adopt_model(store, engine_model_key(*engine), ollama_model_digest(*engine)));
  while (true) {
    std::vector<PassageJob> jobs = TRY(next_round(store));
    if (jobs.empty()) {
      TRY(end_renewal(store));
      return false;
    }
    switch (TRY(embed_round(store, *engine, std::move(jobs), leave, deadline, stream))) {
      case RoundEnd::Finished: break;
      case RoundEnd::OutOfTime: return true;
      case RoundEnd::Stopped: return false;
    }
  }
}

}  // namespace quendral
