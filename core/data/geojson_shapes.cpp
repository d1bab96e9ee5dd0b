/*
 * Converts parsed GeoJSON geometry into the map's points, lines and polygons. geojson_shapes
 * chooses by the geometry's type and appends to the caller's list, calling itself for collections.
 * Each JSON value's type is checked before it is read, because the library's typed getters throw
 * on a mismatch.
 */
#include "core/data/geojson_shapes.h"

#include <nlohmann/json.hpp>


namespace quendral {

namespace {

using json = nlohmann::json;

// Elements after the second are ignored: [8.5, 47.4, 410] gives x 8.5 and y 47.4.
std::optional<MapPosition> position_of(const json& value) {
  if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number()) return std::nullopt;
  return MapPosition{value[0].get<double>(), value[1].get<double>()};
}

MapPolygon polygon_of(const json& rings) {
  MapPolygon polygon;
  if (!rings.is_array()) return polygon;
  // A ring without usable positions is kept as an empty one, so the first ring remains the outer
  // boundary.
  for (const json& ring : rings) polygon.rings.push_back(geojson_positions(ring));
  return polygon;
}

}  // namespace

std::vector<MapPosition> geojson_positions(const json& value) {
  std::vector<MapPosition> out;
  if (!value.is_array()) return out;
  for (const json& element : value)
    if (std::optional<MapPosition> p = position_of(element)) out.push_back(*p);
  return out;
}

void geojson_shapes(const json& geometry, std::vector<MapShape>& shapes) {
  if (!geometry.is_object()) return;
  const auto type_at = geometry.find("type");
  if (type_at == geometry.end() || !type_at->is_string()) return;
  const std::string& type = type_at->get_ref<const std::string&>();
  // Stands in for missing coordinates, so c always refers to a value; null is no array, and the
  // branches below treat it like other unusable input.
  static const json kNull;
  const auto coordinates_at = geometry.find("coordinates");
  const json& c = coordinates_at == geometry.end() ? kNull : *coordinates_at;
  if (type == "Point") {
    if (std::optional<MapPosition> p = position_of(c)) shapes.push_back(MapPoint{p->first, p->second});
  } else if (type == "MultiPoint") {
    if (c.is_array())
      for (const json& element : c)
        if (std::optional<MapPosition> p = position_of(element)) shapes.push_back(MapPoint{p->first, p->second});
  } else if (type == "LineString") {
    shapes.push_back(MapLine{geojson_positions(c)});
  } else if (type == "MultiLineString") {
    if (c.is_array())
      for (const json& element : c) shapes.push_back(MapLine{geojson_positions(element)});
  } else if (type == "Polygon") {
    shapes.push_back(polygon_of(c));
  } else if (type == "MultiPolygon") {
    if (c.is_array())
      for (const json& element : c) shapes.push_back(polygon_of(element));
  } else if (type == "GeometryCollection") {
    const auto geometries = geometry.find("geometries");
    // Members go into the same list in order, so nested collections come out flat and a collection
    // leaves no shape of its own.
    if (geometries != geometry.end() && geometries->is_array())
      for (const json& element : *geometries) geojson_shapes(element, shapes);
  }
}

}  // namespace quendral
