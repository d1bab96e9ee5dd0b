#pragma once
// Windows icons and cursors (ICO, CUR): the largest picture of the file,
// a device-independent bitmap of 1, 4, 8, 24 or 32 bits with its
// transparency mask, or a PNG handed to the PNG decoder.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/pictures/picture.h"

namespace quendral {

// Whether `bytes` begins as an icon or cursor file: reserved 0, type 1 or 2,
// at least one picture.
bool is_ico(std::string_view bytes);

// The picture the decoder chooses: the largest, of the most bits among
// equals, as the directory describes it.
struct IcoEntry {
  std::uint32_t width = 0;   // 0 in the directory stands for 256
  std::uint32_t height = 0;
  unsigned bits = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};
std::optional<IcoEntry> ico_largest_entry(std::string_view bytes);

// The picture in `bytes` (a whole ICO or CUR file); a PNG inside goes to `png`.
Result<RgbaPicture> decode_ico(std::string_view bytes, Result<RgbaPicture> (*png)(std::string_view));

}  // namespace quendral
