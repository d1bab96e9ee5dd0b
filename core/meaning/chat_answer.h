#pragma once
// An answer written by the built-in chat model: the question, its sources
// and the earlier turns as one ChatML prompt cut to fit, read in chunks of
// 256 tokens, then the answer drawn token by token and handed over in pieces
// of whole characters, the model's thinking left out.

#include <cstddef>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/meaning/answer_stream.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

struct LoadedChatModel;

inline constexpr std::size_t kChatPromptBudget = 1024;  // tokens; as many again are left for the answer

// The ChatML prompt of a question; a hybrid thinking model gets the empty
// think block that tells it to answer straight away.
std::string chat_prompt(bool thinking_model, const std::vector<AskTurn>& earlier, const std::string& question,
                        const std::vector<AskSource>& sources);

struct ChatAnswerFacts {
  std::size_t prompt_tokens = 0;
  std::size_t generated = 0;  // tokens drawn, stop tokens not counted
};

// `on_piece` gets an empty text before each chunk of the prompt and one
// text (maybe empty) after every token drawn; false ends the answer, which
// is no failure. The caller holds the model for the whole answer. Errors
// are the tokenizer's and the decoder's words; a question that does not fit
// the model's context even alone is refused.
Result<ChatAnswerFacts> generate_answer(LoadedChatModel& model, bool thinking_model, const std::vector<AskTurn>& earlier,
                                        const std::string& question, const std::vector<AskSource>& sources,
                                        const AskPiece& on_piece);

}  // namespace quendral
