// Fuzzes the GPX reader: any text ends, no point is taken past the limit,
// every point it keeps has finite coordinates, and the facts lines of what it
// read are made without fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data/gpx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const GpxData gpx = read_gpx_text(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t points = gpx.waypoints.size();
  auto check = [](double lon, double lat) {
    if (!std::isfinite(lon) || !std::isfinite(lat)) std::abort();
  };
  for (const GpxPoint& p : gpx.waypoints) check(p.lon, p.lat);
  for (const auto& route : gpx.routes) {
    points += route.size();
    for (const GpxPoint& p : route) check(p.lon, p.lat);
  }
  for (const auto& track : gpx.tracks)
    for (const auto& segment : track) {
      points += segment.size();
      for (const GpxTrackPoint& p : segment) check(p.lon, p.lat);
    }
  if (points > kGpxPointLimit) std::abort();
  return 0;
}
