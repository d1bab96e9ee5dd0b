#pragma once
// The image header of a JPEG XL file (a bare code stream or the container's
// first code stream box): its displayed size and its colours.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral {

struct JpegXlHeader {
  std::uint64_t width = 0;   // as shown: swapped for the orientations that transpose
  std::uint64_t height = 0;
  bool grey = false;
  bool alpha = false;
  unsigned bits = 8;         // bits per sample
  bool floating = false;
};

// The header at the start of `head` (a file's first bytes); none when they do
// not hold a whole one.
std::optional<JpegXlHeader> jpeg_xl_header(std::string_view head);

}  // namespace quendral
