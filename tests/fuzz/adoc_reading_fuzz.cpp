// Fuzzes the AsciiDoc reading text: any source ends, and its text is valid
// UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/utf8.h"
#include "core/tools/adoc_reading_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string source = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = quendral::asciidoc_reading_text(source);
  if (first_invalid_utf8(text) != std::string::npos) std::abort();
  return 0;
}
