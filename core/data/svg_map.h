#pragma once
// The map picture of geodata: every point, line and area of every layer
// drawn on a plain background as an SVG document, north up, the longer side
// 1024 pixels. Longitudes and latitudes are drawn true to scale at the
// middle latitude.

#include <functional>
#include <string>
#include <vector>

#include "core/data/geojson_shapes.h"

namespace quendral {

struct MapLayer {
  std::vector<MapShape> shapes;
  bool in_degrees = false;  // longitude and latitude rather than projected units
};

// At most this many points are drawn, and the bounds are taken over no more.
inline constexpr std::size_t kMapPointBudget = 400000;

// Every point the bounds are taken over, layer by layer and shape by shape;
// from the first shape that would pass the budget on, no shape gives any.
void map_points(const std::vector<MapLayer>& layers, const std::function<void(const MapPosition&)>& point);

std::string svg_map(const std::vector<MapLayer>& layers);

}  // namespace quendral
