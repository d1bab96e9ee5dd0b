// Fuzzes the mail reader: any bytes end, give valid UTF-8, and stay within
// the budget for each of the three texts plus their line feeds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/extract/mail_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size < 1) return 0;
  const std::size_t budget = 64 + data[0] * 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = mail_message_text(bytes, 0, budget);
  if (!is_valid_utf8(text)) std::abort();
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // The header block (five fields of at most 16 KiB each) and three texts
  // within the budget, apart from their line feeds.
  if (text.size() - lines > 5 * 16384 + 3 * budget) std::abort();
  return 0;
}
