#pragma once
// The shapes of GeoJSON that a GDAL converter wrote, for the map picture of
// vector geodata: points, lines and polygons (rings, the first the outer
// boundary), x the first coordinate of a position and y the second.

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quendral {

using MapPosition = std::pair<double, double>;

struct MapPoint {
  double x = 0;
  double y = 0;
};
struct MapLine {
  std::vector<MapPosition> points;
};
struct MapPolygon {
  std::vector<std::vector<MapPosition>> rings;
};
using MapShape = std::variant<MapPoint, MapLine, MapPolygon>;

// The "type" of the collection the conversions write when they merge layers.
inline constexpr std::string_view kFeatureCollectionType = "FeatureCollection";

// Appends the shapes of one GeoJSON geometry object to `shapes`; a geometry
// of another type, or without usable coordinates, adds nothing (or an empty
// line or polygon, as its type says).
void geojson_shapes(const nlohmann::json& geometry, std::vector<MapShape>& shapes);

// The positions of an array of positions; elements that are no position
// (fewer than two numbers in front) are skipped.
std::vector<MapPosition> geojson_positions(const nlohmann::json& value);

}  // namespace quendral
