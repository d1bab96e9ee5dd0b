#pragma once
// A file without text of its own takes the text of its finished transcript,
// when the transcript was made of this very version of the file. A
// transcript of an older version is put back to unstarted, for the
// transcription worker to make again.

#include <cstdint>
#include <optional>
#include <string>

#include "core/store/search_store.h"

namespace quendral {

// The transcript's text as stored, or none (also on every store error).
// Takes the store lock once for the whole call.
std::optional<std::string> transcript_text_for_file(SearchStore& store, std::int64_t id);

}  // namespace quendral
