#pragma once
// The reader of a streamed chat answer, fed the body as it arrives:
// server-sent events from an OpenAI-API server, one JSON object a line
// from Ollama. It hands each piece of answer text on without the model's
// think blocks, cuts an answer past its byte limit, and says how the
// answer ended: its end, a stop, or what went wrong.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/result.h"

namespace quendral {

// Gets each piece of the answer (also empty ones, while nothing visible
// comes: a chance to stop); answers false to end the answer, which is no
// error.
using AskPiece = std::function<bool(std::string_view)>;

// The reader of a streamed answer, fed the body as it arrives: server-sent
// events for an OpenAI-API server, one JSON object a line for Ollama.
class AnswerStream {
 public:
  // `server`: the server's address as the user is shown it, which an
  // answer that cannot be read names.
  AnswerStream(bool openai, std::uint64_t byte_limit, std::string server)
      : openai_(openai), limit_(byte_limit), server_(std::move(server)) {}
  // None while the answer goes on; else how it ended (a stop or the end
  // of the answer is success).
  std::optional<Result<void>> feed(std::string_view bytes, const AskPiece& on_piece);
  // The end of the body: the last line, when it had no line feed.
  Result<void> finish(const AskPiece& on_piece);

 private:
  std::optional<Result<void>> line(std::string_view text, const AskPiece& on_piece);

  bool openai_;
  std::uint64_t limit_;
  std::string server_;
  std::uint64_t total_ = 0;
  std::uint64_t body_ = 0;
  bool in_think_ = false;
  std::string pending_;
};

}  // namespace quendral
