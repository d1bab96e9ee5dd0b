// 7-Zip's technical listing of a disk image, whole or cut short at its cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/archive/sevenzip_listing_text.h"

using namespace quendral;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_sevenzip_listing(text, false, 0);
  (void)parse_sevenzip_listing(text, true, 1);
  return 0;
}
