/*
 * Gives the decoders their shared errors, size test and pixel memory; check_picture_size has to
 * pass before blank_picture is called, which checks nothing itself.
 */
#include "core/pictures/picture.h"

namespace quendral {

Error unreadable_message(std::string why) { return Error::message("pictures.unreadable", {{"why", std::move(why)}}); }

Error too_large_message(std::uint64_t width, std::uint64_t height) {
  return Error::message("pictures.too_large", {{"width", std::to_string(width)}, {"height", std::to_string(height)}});
}

Status check_picture_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return unreadable_message("0 × 0");
  // Both sides fit 32 bits wherever a decoder calls this; the product fits 64.
  if (width > kPicturePixelLimit || height > kPicturePixelLimit || width * height > kPicturePixelLimit)
    return too_large_message(width, height);
  return {};
}

RgbaPicture blank_picture(std::uint32_t width, std::uint32_t height, std::uint8_t fill) {
  RgbaPicture p;
  p.width = width;
  p.height = height;
  // Widened before multiplying, so the product is not cut to 32 bits: 65,536 × 1,024 pixels,
  // exactly the limit, take 268,435,456 bytes.
  const std::size_t size = std::size_t{width} * height * 4;
  if (fill == 0) p.rgba.resize(size);
  else p.rgba.assign(size, fill);
  return p;
}

}  // namespace quendral
