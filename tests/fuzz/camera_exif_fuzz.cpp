// The start of a picture, read for the Exif maker tag that marks a camera
// photo: any bytes are answered without reading past them, a yes needs a
// JPEG start and an Exif block, and more bytes after a yes never turn it
// into a no.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/extract/camera_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const bool camera = quendral::is_camera_photo(head);
  if (!camera) return 0;
  if (size < 6 || data[0] != 0xFF || data[1] != 0xD8) __builtin_trap();
  if (head.find(std::string_view("Exif\0\0", 6)) == std::string_view::npos) __builtin_trap();
  const std::string longer = std::string(head) + std::string(64, '\xFF');
  if (!quendral::is_camera_photo(longer)) __builtin_trap();
  return 0;
}
