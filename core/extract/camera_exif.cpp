/*
 * Finds the Exif block in a JPEG's first bytes, reads the byte order from its TIFF header and
 * walks the first directory for the maker tag. Every number goes through tiff_number, which checks
 * no bounds itself: its callers test the range beforehand.
 */
#include "core/extract/camera_exif.h"

#include <cstdint>
#include <string_view>

namespace quendral {
namespace {

std::uint32_t tiff_number(std::string_view b, std::size_t at, std::size_t size, bool little) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t byte = static_cast<unsigned char>(b[at + (little ? i : size - 1 - i)]);
    v |= byte << (8 * i);
  }
  return v;
}

}  // namespace

bool is_camera_photo(std::string_view b) {
  if (b.size() < 6 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
    return false;
  // The explicit length keeps the two zero bytes, at which a plain literal would end.
  const std::size_t exif = b.find(std::string_view("Exif\0\0", 6));
  if (exif == std::string_view::npos) return false;
  const std::size_t tiff = exif + 6;
  if (b.size() < tiff + 8) return false;
  bool little;
  if (b.substr(tiff, 2) == "II")
    little = true;
  else if (b.substr(tiff, 2) == "MM")
    little = false;
  else
    return false;
  const std::uint64_t offset = tiff_number(b, tiff + 4, 4, little);
  // Offsets count from the TIFF header, not from the file's start.
  const std::uint64_t dir = tiff + offset;
  if (dir + 2 > b.size()) return false;
  const std::uint32_t count = tiff_number(b, dir, 2, little);
  if (count == 0) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the 2-byte count; the tag is an entry's first two bytes.
    const std::uint64_t entry = dir + 2 + 12 * i;
    if (entry + 2 > b.size()) break;
    if (tiff_number(b, entry, 2, little) == 0x010F) return true;
  }
  return false;
}

}  // namespace quendral
