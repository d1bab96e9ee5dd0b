// The index at the end of an xz file, read with every check of the format.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/archive/xz_index.h"

using namespace quendral;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto index = parse_xz_index(std::string_view(reinterpret_cast<const char*>(data), size));
  if (index) {
    // Blocks follow one another inside the file.
    std::uint64_t start = 12;
    for (const XzBlock& b : index->blocks) {
      if (b.start < start || b.start >= size) __builtin_trap();
      start = b.start;
    }
  }
  return 0;
}
