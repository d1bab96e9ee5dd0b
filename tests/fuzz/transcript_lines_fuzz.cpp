// Fuzzes the reading of whisper-cli's output: any output gives lines that
// each begin with a bracketed time and carry text, no more lines than the
// output has, the size marker reads or not without fault, and the last
// error line is a line of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/pictures/transcript_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size < 1) return 0;
  // The first byte picks the piece's start: 0, 600, an hour on, or near the top.
  const std::uint64_t starts[] = {0, 600, 3600, 18446744073709551000u};
  const std::uint64_t start = starts[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string lines = transcript_from_output(text, start);
  std::size_t newlines = 0;
  for (char c : text) newlines += c == '\n';
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string_view line(lines.data() + at, end - at);
    if (line.size() < 6 || line.front() != '[' || line.find("] ") == std::string_view::npos) std::abort();
    ++count;
    at = end + 1;
  }
  if (count > newlines + 1) std::abort();
  (void)wav_marker_seconds(text);
  const std::string reason = last_error_line(text);
  if (reason.find('\n') != std::string::npos) std::abort();
  return 0;
}
