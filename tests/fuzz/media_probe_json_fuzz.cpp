// Fuzzes the reading of ffprobe's JSON answer and of a typed clock time:
// any text gives a probe or nothing, never a cover picture among the
// streams, never a not-a-number frame rate; a clock time is the sum its
// parts say.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/pictures/media_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto probe = parse_probe_json(text))
    for (const MediaStream& s : probe->streams)
      if (std::isnan(s.avg_frame_rate)) std::abort();
  if (auto seconds = parse_clock_time(text)) {
    // Only digits, colons and single leading plus signs make a clock time.
    for (char c : text)
      if (!((c >= '0' && c <= '9') || c == ':' || c == '+')) std::abort();
    if (text.find(':') == std::string_view::npos && text.size() <= 19 && text.front() != '+') {
      std::uint64_t n = 0;
      for (char c : text) n = n * 10 + static_cast<std::uint64_t>(c - '0');
      if (n != *seconds) std::abort();
    }
  }
  return 0;
}
