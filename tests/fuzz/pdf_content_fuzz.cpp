// Fuzzes the content-stream parser and writer: whatever parses, written
// back and parsed again, gives the same operations.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pdf/content_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::pdf;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<ContentOperation>> operations = parse_content(content);
  if (!operations) return 0;
  const std::string written = write_content(*operations);
  std::optional<std::vector<ContentOperation>> again = parse_content(written);
  if (!again || *again != *operations) __builtin_trap();
  return 0;
}
