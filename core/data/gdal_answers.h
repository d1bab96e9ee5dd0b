#pragma once
// What the GDAL programs answer of a geodata file, read from their JSON:
// ogrinfo's layers for vector data, gdalinfo's size, bands, pixel size and
// footprint for rasters; the coordinate system named by a WKT text. Every
// member that is required and missing makes the answer unreadable; every
// optional one is left empty.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/result.h"

namespace quendral {

struct CrsInfo {
  std::string name;  // never empty
  std::optional<std::uint32_t> epsg;
  bool operator==(const CrsInfo&) const = default;
};

struct GdalBand {
  std::string data_type;
  std::string color_interpretation;
  bool has_color_table = false;
  bool operator==(const GdalBand&) const = default;
};

struct GdalRaster {
  std::optional<std::array<double, 4>> extent_degrees;  // west, south, east, north
  std::optional<std::pair<double, double>> pixel_size;
  std::string driver_long_name;
  std::vector<GdalBand> bands;
  std::optional<CrsInfo> crs;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct GdalLayer {
  std::optional<std::array<double, 4>> extent;  // min x, min y, max x, max y
  std::string name;
  std::string geometry_type;
  std::optional<CrsInfo> crs;
  std::uint64_t feature_count = 0;
  bool has_geometry_field = false;
};

struct GdalVector {
  std::string driver_long_name;
  std::vector<GdalLayer> layers;
};

using GdalFacts = std::variant<GdalRaster, GdalVector>;

// The JSON answers of ogrinfo and gdalinfo, read.
Result<GdalVector> vector_facts_from_json(std::string_view text);
Result<GdalRaster> raster_facts_from_json(std::string_view text);

// The coordinate system a WKT text names, with the code of its last EPSG ID.
std::optional<CrsInfo> crs_from_wkt(std::string_view wkt);
std::vector<GdalBand> band_summaries(const nlohmann::json& bands);
std::optional<std::pair<double, double>> pixel_size_from_geotransform(const nlohmann::json& transform);

// The leading ASCII digits as a number; none without one or past 32 bits.
std::optional<std::uint32_t> leading_number(std::string_view text);

}  // namespace quendral
