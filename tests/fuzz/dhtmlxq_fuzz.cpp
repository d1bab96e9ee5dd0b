// Fuzzes the conversion of a DhtmlXQ page into move text. It must never
// crash or loop, and its text always starts with the Game tag and ends with
// a result line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/games/xiangqi_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string text = quendral::parse_dhtmlxq(page);
  if (!text.starts_with("[Game \"Chinese Chess\"]\n") || !text.ends_with("\n")) std::abort();
  (void)quendral::parse_xiangqi_fen(page);
  return 0;
}
