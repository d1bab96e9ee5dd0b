#pragma once
// The transcription queue in the store: recordings asked for, the unfinished
// ones dropped when transcription stops, and one recording's transcript with
// its place in the queue. The transcription worker works the same rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

struct StoredTranscript {
  std::string text;  // the transcript so far, or the failure message
  bool finished = false;
  bool failed = false;
  std::int64_t done = 0;
  std::optional<std::int64_t> length;
  // While unfinished: 0 when under way, else its 1-based place in the queue.
  std::optional<std::uint64_t> place;
  bool operator==(const StoredTranscript&) const = default;
};

// Queues the recordings that are not already waiting, under way or done for
// the same size and time (a failed one is queued again); returns how many
// were queued. Without a store, `missing_store_answer` is returned as it is.
Result<std::uint64_t> store_transcribe_request(SearchStore* store, Result<std::uint64_t> missing_store_answer,
                                               const std::vector<std::string>& paths);

// Removes the waiting and unfinished rows; returns how many.
Result<std::uint64_t> drop_unfinished_transcripts(SearchStore& store);

// None when the path has no row, is not valid UTF-8, or on any error.
std::optional<StoredTranscript> transcript_of_path(SearchStore& store, std::string_view path);

}  // namespace quendral
