// Fuzzes the readers of a streamed chat answer: the first byte picks the
// wire (server-sent events or one JSON object a line) and how the body is
// cut into the pieces it arrives in. Every piece handed on is UTF-8, none
// comes after the answer ended, and the pieces stay within the byte limit
// but for the last line read and the mark of a cut answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/meaning/answer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  const bool openai = (data[0] & 1) != 0;
  const std::size_t step = 1 + (data[0] >> 1);
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr std::uint64_t kLimit = 256;
  AnswerStream stream(openai, kLimit, "http://127.0.0.1:11434");
  bool ended = false;
  std::uint64_t total = 0;
  std::size_t longest = 0;
  const AskPiece on_piece = [&](std::string_view piece) {
    if (ended || !is_valid_utf8(piece)) std::abort();
    total += piece.size();
    longest = std::max(longest, piece.size());
    return true;
  };
  for (std::size_t at = 0; at < body.size() && !ended; at += step)
    ended = stream.feed(body.substr(at, step), on_piece).has_value();
  if (!ended) (void)stream.finish(on_piece);
  if (total > kLimit + 2 * longest + 8) std::abort();
  return 0;
}
