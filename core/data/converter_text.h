#pragma once
// What a GDAL converter wrote, such as the GeoJSON or the PNG of a map
// picture.

#include <filesystem>
#include <string>

#include "core/base/result.h"

namespace quendral {

// The file at `path`, accepted by check_conversion_result, at most 64 MiB
// ("geo.too_large"), as it stands.
Result<std::string> read_converter_bytes(const std::filesystem::path& path);

// The same, invalid UTF-8 replaced.
Result<std::string> read_converter_text(const std::filesystem::path& path);

}  // namespace quendral
