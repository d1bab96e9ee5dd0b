#include "core/indexer/duplicate_hashes.h"

#include <algorithm>
#include <limits>

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/checksums/digest.h"
#include "core/indexer/file_content_hash.h"
#include "core/indexer/reading_pass.h"
#include "core/store/store_upkeep.h"

namespace quendral {

namespace {

constexpr std::size_t kHashBatch = 50;

struct HashedFile {
  const HashCandidate* file = nullptr;
  std::string hash;
};

Status write_hashes(SearchStore& store, const std::vector<HashedFile>& hashed) {
  if (hashed.empty()) return {};
  auto connection = lock_store(store);
  return in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const HashedFile& h : hashed) {
      auto insert = c.cached("INSERT OR REPLACE INTO hashes(path, size, modified, hash) VALUES (?1, ?2, ?3, ?4)");
      if (!insert) return insert.error();
      insert->bind_text(1, h.file->path).bind_int(2, h.file->size).bind_int(3, h.file->modified).bind_text(4, h.hash);
      TRY(insert->run());
    }
    return {};
  });
}

// The last second of the clock at which no candidate can be hashed yet,
// recorded with each search: every candidate then was written too recently
// (none at all: for ever). The store's triggers drop it with any change of
// the files or hashes that could make a candidate.
constexpr std::string_view kHashingWaits = "hashing_waits";

// A file written this second or the last may still be growing.
bool too_new_to_hash(std::int64_t modified, std::int64_t now) { return modified + 1 >= now; }

// The second the record above holds for these candidates.
std::int64_t waits_until(const std::vector<HashCandidate>& found) {
  std::int64_t until = std::numeric_limits<std::int64_t>::max();
  for (const HashCandidate& file : found)
    if (file.modified >= 0 && is_valid_utf8(file.path)) until = std::min(until, file.modified + 1);
  return until;
}

// The files of a shared size without a digest of their present size and time.
Status read_candidates(StoreConnection& c, std::vector<HashCandidate>& found) {
  auto query = c.cached(
      "SELECT f.path, f.size, f.modified FROM files f\n"
      "             WHERE f.inside IS NULL AND f.cloud IS NULL AND f.size > 0 AND f.size IN (SELECT size FROM files "
      "WHERE inside IS NULL AND cloud IS NULL GROUP BY size HAVING count(*) > 1)\n"
      "             AND NOT EXISTS (SELECT 1 FROM hashes h WHERE h.path = f.path AND h.size = f.size AND h.modified = "
      "f.modified)");
  if (!query) return query.error();
  while (TRY(query->step())) found.push_back(HashCandidate{query->text_at(0), query->int_at(1), query->int_at(2)});
  return {};
}

}  // namespace

Result<std::vector<HashCandidate>> duplicate_candidates(SearchStore& store) {
  auto connection = lock_store(store);
  // While the record of a search that found none stands, the answer is
  // still none.
  if (store_meta_get(*connection, kHashingWaits) == std::to_string(std::numeric_limits<std::int64_t>::max()))
    return std::vector<HashCandidate>{};
  std::vector<HashCandidate> found;
  bool read_all = false;
  // The search and its record in one transaction: a change written between
  // them by another connection fails the record instead of hiding under it.
  Status searched = in_transaction(*connection, [&](StoreConnection& c) -> Status {
    TRY(read_candidates(c, found));
    read_all = true;
    return store_meta_set(c, kHashingWaits, std::to_string(waits_until(found)));
  });
  if (!searched && !read_all) return searched.error();
  return found;
}

bool hashing_waits(SearchStore& store) {
  std::optional<std::string> until;
  {
    auto connection = lock_store(store);
    until = store_meta_get(*connection, kHashingWaits);
  }
  if (!until) return false;
  const std::optional<std::uint64_t> second = parse_store_number(*until);
  return second && *second <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
         too_new_to_hash(static_cast<std::int64_t>(*second) - 1, store_now_seconds());
}

Result<bool> hash_duplicate_candidates(SearchStore& store, const StopFlag& stop,
                                       std::chrono::steady_clock::time_point deadline) {
  if (hashing_waits(store)) return false;
  const std::vector<HashCandidate> candidates = TRY(duplicate_candidates(store));
  if (candidates.empty()) return false;
  bool wrote = false;
  for (std::size_t from = 0; from < candidates.size(); from += kHashBatch) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<HashedFile> hashed;
    for (std::size_t i = from; i < std::min(candidates.size(), from + kHashBatch); ++i) {
      const HashCandidate& file = candidates[i];
      if (file.modified < 0 || too_new_to_hash(file.modified, store_now_seconds()) || !is_valid_utf8(file.path))
        continue;
      auto digest = file_content_hash(file.path, stop);
      if (!digest) continue;
      hashed.push_back(HashedFile{&file, to_hex(*digest)});
    }
    TRY(write_hashes(store, hashed));
    wrote = wrote || !hashed.empty();
    if (stop_or_interrupt(store, stop)) return false;
    rest_after_work(store, std::chrono::steady_clock::now() - started, stop, deadline);
    if (std::chrono::steady_clock::now() >= deadline) return true;
  }
  // The rows written took the store's records away; made again now, the
  // next pass finds them standing.
  if (wrote) {
    mark_hashes_matching(store);
    (void)duplicate_candidates(store);
  }
  return false;
}

}  // namespace quendral
