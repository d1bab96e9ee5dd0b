#pragma once
// The content digests the duplicate search compares: every file that
// shares its size with another (archive members, cloud placeholders and
// empty files aside) gets its BLAKE3 digest in `hashes`, in batches of 50
// with a rest after each, the store lock held only to write a batch.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/store/search_store.h"

namespace quendral {

struct HashCandidate {
  std::string path;
  std::int64_t size = 0;
  std::int64_t modified = 0;
};

// The files of a shared size without a digest of their present size and
// time.
Result<std::vector<HashCandidate>> duplicate_candidates(SearchStore& store);

// Every candidate found by the last search is still too new to hash (or
// there was none), and no file or hash changed since: a search now would
// find nothing to hash.
bool hashing_waits(SearchStore& store);

// Digests the candidates until the deadline; true when it passed with
// candidates left, false when all were taken or a stop came. A file modified this second or the one
// before waits, and one that cannot be read is left for a later turn.
Result<bool> hash_duplicate_candidates(SearchStore& store, const StopFlag& stop,
                                       std::chrono::steady_clock::time_point deadline);

}  // namespace quendral
