// The choice of a syntax from a file's path and the start of its text: the
// special names, the content tests of the shared extensions and the first
// line's "#!" interpreter or markup opening. Any path and any bytes give a
// token from the tables or none, the same way every time. The highlighter's
// set is left out here: it knows no syntax, so every choice runs all the way
// down to the content sniffing.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "app/viewer/choose_syntax.h"

namespace quendral {

std::optional<Syntax> syntax_for_file_name(std::string_view) { return std::nullopt; }
std::optional<Syntax> syntax_for_whole_name(std::string_view) { return std::nullopt; }
std::optional<Syntax> syntax_for_content(std::string_view) { return std::nullopt; }

}  // namespace quendral

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string path = in.ConsumeRandomLengthString(128);
  const std::string sample = in.ConsumeRemainingBytesAsString();

  const std::optional<std::string_view> token = quendral::language_token(path, sample);
  if (token) {
    if (token->empty()) std::abort();
    for (char c : *token)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) std::abort();
  }
  if (quendral::language_token(path, sample) != token) std::abort();
  if (quendral::choose_syntax(path, sample)) std::abort();
  return 0;
}
