// Fuzzes the reader of the release endpoint's answer: it must never crash,
// and a tag it gives never begins with "v".

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/notices/release_tag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto tag = quendral::release_tag(200, body);
  if (tag && !tag->empty() && tag->front() == 'v') __builtin_trap();
  return 0;
}
