#pragma once
// The meaning pass: digests of files that may be duplicates, then the
// vectors of settled files with text, newest first, in rounds of 64 files
// and slices of about a minute. The store lock is never held while the
// server answers, a file is hashed or a text is cut; a file that changed
// while it was embedded keeps no rows of its old text.

#include <chrono>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/indexer/passage_producer.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::chrono::seconds kMeaningSlice{60};

// One slice: true when work is left for the next one. Without an engine
// only the digests are made. The first slice under a new model empties the
// stored vectors and records the model's key (and its digest on Ollama), in
// one hold of the store lock; a name Ollama lists with the digest already
// recorded keeps them. Long files are read again from disk through `stream`.
Result<bool> meaning_pass(SearchStore& store, const StopFlag& leave, std::chrono::seconds slice = kMeaningSlice,
                          const TextStreamer& stream = stream_file_text);

// Two model keys name the same model: equal, or equal but for an Ollama
// model's ":latest".
bool same_model_key(std::string_view a, std::string_view b);

}  // namespace quendral
