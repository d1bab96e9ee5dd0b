#pragma once
// GPX files read by the program itself: the waypoints, the routes and the
// tracks (segments of points with their times). Elevations, names and the
// rest are passed over. A file that breaks off or is not well-formed gives
// what came before the fault; at most 400,000 points are taken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral {

struct GpxPoint {
  double lon = 0;
  double lat = 0;
};

struct GpxTrackPoint {
  double lon = 0;
  double lat = 0;
  std::optional<std::int64_t> time;  // seconds since 1970, UTC
};

struct GpxData {
  std::vector<GpxPoint> waypoints;
  std::vector<std::vector<GpxPoint>> routes;
  // Tracks, each a list of segments of points.
  std::vector<std::vector<std::vector<GpxTrackPoint>>> tracks;
};

inline constexpr std::uint64_t kGpxFileLimit = 67108864;
inline constexpr std::size_t kGpxPointLimit = 400000;

// The file at `path`, read whole (a regular file of at most 64 MiB that is
// UTF-8 text). Errors: the system's, "geo.too_large", or not UTF-8.
Result<GpxData> read_gpx(const std::string& path);

// The same for a GPX text already in memory.
GpxData read_gpx_text(std::string_view text);

// The value of the first attribute of a tag whose local name is `name`, as
// a finite number; none when it is missing or not one.
std::optional<double> gpx_coordinate_attribute(std::string_view attributes, std::string_view name);

}  // namespace quendral
