#pragma once
// The text a GDAL converter wrote, such as the GeoJSON of a map picture.

#include <filesystem>
#include <string>

#include "core/base/result.h"

namespace quendral {

// The file at `path`, accepted by check_conversion_result, at most 64 MiB
// ("geo.too_large"), invalid UTF-8 replaced.
Result<std::string> read_converter_text(const std::filesystem::path& path);

}  // namespace quendral
