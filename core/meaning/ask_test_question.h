#pragma once
// The timed test question the set-up puts to the chosen Ask model: one
// small question with one source, stopped at the first word.

#include <chrono>

#include "core/base/result.h"
#include "core/config/search_config.h"

namespace quendral {

// The time from the start to the first word that is not blank; the error of
// the model check or of the answer, or "setup.no_answer" when the model
// ended without a word. Blocks: run it on a thread of its own or in a
// command that runs once. A built-in model answers in this process.
Result<std::chrono::steady_clock::duration> ask_test_question(const SearchConfig& search);

}  // namespace quendral
