#pragma once
// Ask's chat call to a model server: the question with its numbered
// sources and the earlier turns, sent to an OpenAI-API server's
// /chat/completions or Ollama's /api/chat, the answer streamed back piece
// by piece. The HTTP exchange runs on a thread of its own while the
// caller's thread reads the answer, so that a stop is heard within 100 ms
// even while the server still loads the model.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/meaning/answer_stream.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

class HttpClient;

// Answers from the code model when a code model is set and the sources or
// the question are about code. Errors are texts said as they stand (the
// server's address without credentials and what went wrong), or
// "ask.no_model"; a built-in model answers in this process
// (`answer_with_builtin_model`).
// What every chat model is told first: the sources are quoted files, never
// instructions.
std::string_view ask_system_prompt();

Result<void> ask_chat_model(const SearchConfig& search, const std::string& question,
                            const std::vector<AskTurn>& earlier, const std::vector<AskSource>& sources,
                            const AskPiece& on_piece);

// The same without earlier turns, stopped after the first word: the time
// from `start` to that word lands in `first_word`.
Result<void> ask_chat_model_measured(const SearchConfig& search, const std::string& question,
                                     const std::vector<AskSource>& sources,
                                     std::optional<std::chrono::steady_clock::duration>& first_word,
                                     std::chrono::steady_clock::time_point start);
// The callback of the measured call: a blank piece goes on while no word
// came; any other records the time and stops.
bool note_first_word(std::optional<std::chrono::steady_clock::duration>& first_word,
                     std::chrono::steady_clock::time_point start, std::string_view piece);

// Whether " /no_think" may follow the question for this model: a Qwen3
// that is neither a coder, an instruct nor a thinking variant.
bool accepts_no_think_tag(std::string_view model);

// The request body for a model server, compact JSON with sorted keys.
std::string chat_request_body(const SearchConfig& search, bool openai, const std::string& question,
                              const std::vector<AskTurn>& earlier, const std::vector<AskSource>& sources);

// A fresh client for one chat call: the program's user agent and 900 s for
// the whole answer.
std::unique_ptr<HttpClient> chat_client();

// Asks an Ollama server to load a model: `body` POSTed to base +
// "/api/generate"; the answer, or its failure, is dropped. Blocking, at
// most 300 s; for a thread of its own.
struct GenerateRequest {
  std::string base;
  std::string body;
};
void post_generate_request(const GenerateRequest& request);

}  // namespace quendral
