#pragma once
// Pictures decoded for the picture compare. The program's own picture
// loader is not part of it yet: until it is, no file name names a picture
// format of its own, and decoding answers that pictures cannot be read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// RGBA pixels, 8 bits a channel, row after row.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

Result<Picture> load_picture(const std::filesystem::path& path);

// The format the picture loader reads for this name, by its extension.
std::optional<std::string> picture_format_of(const std::filesystem::path& path);

}  // namespace quendral
