#pragma once
// Text in pictures and scanned pages, read by tesseract. Camera photos are
// left alone (their Exif data names the camera's maker), and an output that
// does not look like words (fewer than three words of three letters) is no
// text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/extract/camera_exif.h"

namespace quendral {

// Whether tesseract's output reads as words: three or more words with at
// least three alphabetic characters each.
bool looks_like_words(std::string_view text);

// The text tesseract reads in the picture, or none.
std::optional<std::string> tesseract_image_text(const std::filesystem::path& tesseract,
                                                const std::filesystem::path& picture);

}  // namespace quendral
