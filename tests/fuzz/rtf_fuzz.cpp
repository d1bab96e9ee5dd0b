// Fuzzes the RTF reader: any input ends, gives valid UTF-8 within the text
// cap, and none only for input that does not begin with "{\rtf".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/utf8.h"
#include "core/extract/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto text = rtf_to_text(bytes);
  if (text.has_value() != (bytes.size() >= 5 && bytes.starts_with("{\\rtf"))) std::abort();
  if (text && (!is_valid_utf8(*text) || text->size() > RTF_TEXT_CAP)) std::abort();
  return 0;
}
