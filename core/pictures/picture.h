#pragma once
// A decoded picture, and the limits and messages every picture decoder
// shares: the whole-file read, the size check made before any pixel memory
// is taken, and the texts of a picture that cannot be shown.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/zeroed_bytes.h"

namespace quendral {

// 8-bit RGBA pixels, rows from top to bottom: width × height × 4 bytes.
struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ZeroedBytes rgba;
};

// The most bytes a decoder reads of one file (256 MiB).
inline constexpr std::uint64_t kPictureFileLimit = 268'435'456;
// The most pixels of one picture (64 Mi).
inline constexpr std::uint64_t kPicturePixelLimit = 67'108'864;
// The most memory the ready-made decoders may take for one picture (512 MiB).
inline constexpr std::uint64_t kPictureMemoryLimit = 536'870'912;

// "This picture could not be read: {why}".
Error unreadable_message(std::string why);
// "{width} × {height} pixels: too large to show here".
Error too_large_message(std::uint64_t width, std::uint64_t height);

// A picture file's bytes, in memory that is not written before the read
// fills it (a large file's lands in huge pages where the system has them),
// seen by the decoders as text.
struct PictureFileBytes {
  ZeroedBytes bytes;

  std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
  operator std::string_view() const { return view(); }
};

// The whole file, opened without waiting and read only when it is a regular
// file. Errors: the system's text as it stands, "Larger than 256 MB: too large
// to show here" past the file limit.
Result<PictureFileBytes> read_picture_file(const std::string& path);

// Whether a picture of this size may be decoded: both sides non-zero (else
// unreadable "0 × 0"), at most the pixel limit (else too large).
Status check_picture_size(std::uint64_t width, std::uint64_t height);

// The picture of `width` × `height` pixels, every byte `fill`. The size must
// have passed check_picture_size. Zeros are not written: a large picture's
// pages are the system's fresh ones, mapped as they are first written.
RgbaPicture blank_picture(std::uint32_t width, std::uint32_t height, std::uint8_t fill);

}  // namespace quendral
