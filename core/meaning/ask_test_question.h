#pragma once
// The timed test question the set-up puts to the chosen Ask model: one
// small question with one source, stopped at the first word.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/meaning/answer_stream.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

// Puts the question to the model and hands each piece of the answer on
// until the callback answers false.
using TestAsker = std::function<Result<void>(const std::string& question, const std::vector<AskSource>& sources,
                                             const AskPiece& piece)>;

// The time from the start to the first word that is not blank; the error of
// the model check or of the answer, or "setup.no_answer" when the model
// ended without a word. Blocks: run it on a thread of its own or in a
// command that runs once. `ask` puts a built-in model's question (the
// search helper's, or this process's when none answers); without it, and
// for a server's model, the chat call of this process does.
Result<std::chrono::steady_clock::duration> ask_test_question(const SearchConfig& search, const TestAsker& ask = {});

}  // namespace quendral
