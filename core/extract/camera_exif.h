#pragma once
// Whether a picture is a camera photo: a JPEG whose Exif data names the
// camera's maker. Such photos hold no text worth a run of tesseract.

#include <cstddef>
#include <string_view>

namespace quendral {

// The bytes of a file's start the check looks at.
inline constexpr std::size_t CAMERA_CHECK_BYTES = 131072;

// Whether the first bytes of a file are a JPEG whose Exif data names a
// camera maker (tag 0x010F in its first directory).
bool is_camera_photo(std::string_view head);

}  // namespace quendral
