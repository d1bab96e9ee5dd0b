/*
 * Counts the pixels that differ between two decoded pictures, four bytes at a time, after
 * recording both sizes. Pictures of different size are not compared pixel by pixel, and a file
 * that fails to load ends the comparison.
 */
#include "core/compare/picture_compare.h"

#include <cstring>

namespace quendral {

PictureCompare compare_pictures(const Picture& left, const Picture& right) {
  PictureCompare out{.left_width = left.width,
                     .left_height = left.height,
                     .right_width = right.width,
                     .right_height = right.height};
  out.same_size = left.width == right.width && left.height == right.height;
  if (!out.same_size) return out;
  // Widened before multiplying: 70000 by 70000 is 4,900,000,000, more than 32 bits hold.
  const std::size_t pixels = std::size_t{left.width} * left.height;
  if (left.rgba.size() < pixels * 4 || right.rgba.size() < pixels * 4) return out;
  for (std::size_t i = 0; i < pixels; ++i)
    if (std::memcmp(&left.rgba[i * 4], &right.rgba[i * 4], 4) != 0) ++out.differing_pixels;
  return out;
}

Result<PictureCompare> compare_picture_files(const std::filesystem::path& left, const std::filesystem::path& right) {
  Result<Picture> a = load_picture(left);
  if (!a) return std::move(a).error();
  Result<Picture> b = load_picture(right);
  if (!b) return std::move(b).error();
  return compare_pictures(*a, *b);
}

}  // namespace quendral
