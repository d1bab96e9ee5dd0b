#pragma once
// The meaning pass: settled files with text get their passages' vectors,
// newest first, in slices of about a minute. The store lock is never held
// while the server answers or a text is cut; a file that changed while it
// was embedded keeps no rows of its old text.

#include <chrono>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::chrono::seconds kMeaningSlice{60};

// One slice: true when files are left for the next one. Without an engine
// there is nothing to do. The first slice under a new model empties the
// stored vectors and records the model's key, in one hold of the store lock.
Result<bool> meaning_pass(SearchStore& store, const StopFlag& leave, std::chrono::seconds slice = kMeaningSlice);

// Two model keys name the same model: equal, or equal but for an Ollama
// model's ":latest".
bool same_model_key(std::string_view a, std::string_view b);

}  // namespace quendral
