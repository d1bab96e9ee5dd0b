#pragma once
// Geodata converted by GDAL's own programs (installed, 3.7 or newer, or in
// their image, through the context's runner): shapes by ogr2ogr to
// GeoPackage, GeoJSON, a zipped shapefile, KML or GPX; pictures by
// gdal_translate to GeoPackage, a cloud-optimised GeoTIFF or PNG.

#include <filesystem>
#include <string>

#include "core/base/result.h"
#include "core/data/converter_files.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

// The conversion `op` (geodata with its target) of `host_input` written to
// the work folder's `out_name`.
Status convert_geodata(const ConversionOp& op, const std::filesystem::path& host_input, const std::string& out_name,
                       const ToolContext& context);

}  // namespace quendral
