#pragma once
// Two pictures compared pixel by pixel after decoding, so that the same
// picture in two formats or compressions counts as the same.

#include <cstdint>
#include <filesystem>

#include "core/base/result.h"
#include "core/compare/picture_source.h"

namespace quendral {

struct PictureCompare {
  bool same_size = false;             // equal widths and equal heights
  std::uint64_t differing_pixels = 0;  // 0 when the sizes differ
  std::uint32_t left_width = 0, left_height = 0;
  std::uint32_t right_width = 0, right_height = 0;
};

// Compares two decoded pictures.
PictureCompare compare_pictures(const Picture& left, const Picture& right);

// Decodes both files (the right one only when the left one decodes) and
// compares them; the loader's error otherwise.
Result<PictureCompare> compare_picture_files(const std::filesystem::path& left, const std::filesystem::path& right);

}  // namespace quendral
