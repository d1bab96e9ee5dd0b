// The document server's answer as its relay hands it back: whatever bytes
// arrive, the reading gives one outcome, a text only for a 200 answer with
// a body that is not blank, valid UTF-8 within the body limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/extract/tika_http.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const quendral::TikaAnswer answer = quendral::read_tika_answer(reply);
  if (answer.outcome == quendral::TikaOutcome::text) {
    if (reply.substr(0, 5) != "HTTP/") __builtin_trap();
    if (reply.find("\r\n\r\n") == std::string_view::npos) __builtin_trap();
    if (!quendral::is_valid_utf8(answer.text)) __builtin_trap();
    if (quendral::trim(answer.text).empty()) __builtin_trap();
    // Each broken byte becomes three: the limit is on the bytes received.
    if (answer.text.size() > 3 * quendral::kTikaBodyLimit) __builtin_trap();
  } else if (!answer.text.empty()) {
    __builtin_trap();
  }
  return 0;
}
