#pragma once
// The numbers that bound one Ask: the model's context in tokens, whether
// it may think, how long its answer may be, how many bytes of source text
// go in front of it; and the line that says what was read for an answer.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/config/search_config.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

// One of the three built-in chat models, by exact name.
bool is_builtin_chat_model(std::string_view ask_model);

// 2048 for a built-in model, else `ask_context` within 2,048..131,072; the
// smaller of the Ask and the code model's when a code model is set.
std::uint64_t ask_context_tokens(const SearchConfig& search);
// `ask_think`, unless the Ask model is a built-in one.
bool ask_thinking_on(const SearchConfig& search);
// The most tokens an answer may take: 4096 with thinking, else 1024.
std::uint64_t ask_answer_tokens(const SearchConfig& search);
// Bytes of sources for a question, three bytes a token of the context left
// after the answer, the question, the earlier turns and the instructions;
// never below 1,500.
std::uint64_t ask_source_budget(const SearchConfig& search, std::string_view question,
                                const std::vector<AskTurn>& earlier);
// "{excerpts} from {files}, {words}", inside "Code question: {read}" when
// the sources are mostly code.
Message ask_reading_text(const std::vector<AskSource>& sources);

}  // namespace quendral
