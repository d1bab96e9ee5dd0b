// Fuzzes the reading of what ogrinfo and gdalinfo answer, and of the WKT
// texts of coordinate systems: any text ends, a coordinate system always has
// a name, an extent is four numbers or none, and a raster's footprint keeps
// west at or before east.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data/gdal_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<CrsInfo> crs = crs_from_wkt(text); crs && crs->name.empty()) std::abort();
  if (auto vector = vector_facts_from_json(text))
    for (const GdalLayer& layer : vector->layers)
      if (layer.crs && layer.crs->name.empty()) std::abort();
  if (auto raster = raster_facts_from_json(text)) {
    if (raster->crs && raster->crs->name.empty()) std::abort();
    if (const auto& e = raster->extent_degrees; e && !std::isnan((*e)[0]) && !std::isnan((*e)[2]) && (*e)[0] > (*e)[2])
      std::abort();
    if (const auto& p = raster->pixel_size; p && (p->first < 0 || p->second < 0)) std::abort();
  }
  (void)leading_number(text);
  return 0;
}
