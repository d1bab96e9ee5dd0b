#pragma once
// Pictures decoded for the picture compare, by the program's picture loader.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/pictures/picture.h"

namespace quendral {

// RGBA pixels, 8 bits a channel, row after row.
using Picture = RgbaPicture;

Result<Picture> load_picture(const std::filesystem::path& path);

// The format the picture loader reads for this name, by its extension.
std::optional<std::string> picture_format_of(const std::filesystem::path& path);

}  // namespace quendral
