/*
 * Turns layers of points, lines and polygons into one SVG document. svg_map first asks frame_of
 * for the bounds, which are collected through map_points, and gets back the offset and scale that
 * fit them into the picture. Drawing then turns positions into pixel text while a budget of points
 * is counted down. Measuring and drawing go through the shapes separately, so a change to how one
 * spends the budget does not reach the other.
 */
#include "core/data/svg_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quendral {

namespace {

constexpr std::array<const char*, 8> kMapPalette = {"#2f7fd0", "#e0732c", "#3aa55d", "#a35bd1",
                                                    "#d0475a", "#1fa3a3", "#b8962e", "#6d7a8c"};
// The longer side of the drawn area; with the margin on both sides it makes 992 + 32 = 1024
// pixels.
constexpr double kDrawn = 992;
constexpr double kMargin = 16;

std::size_t points_of(const MapShape& shape) {
  if (std::holds_alternative<MapPoint>(shape)) return 1;
  if (const auto* line = std::get_if<MapLine>(&shape)) return line->points.size();
  std::size_t n = 0;
  for (const auto& ring : std::get<MapPolygon>(shape).rings) n += ring.size();
  return n;
}

struct Frame {
  double min_x = 0, max_y = 0, k = 1, scale = 1;
  long width = 0, height = 0;
};

Frame frame_of(const std::vector<MapLayer>& layers) {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  bool any = false;
  map_points(layers, [&](const MapPosition& p) {
    any = true;
    // A NaN compares false and so never becomes a bound.
    if (p.first < min_x) min_x = p.first;
    if (p.first > max_x) max_x = p.first;
    if (p.second < min_y) min_y = p.second;
    if (p.second > max_y) max_y = p.second;
  });
  // No points, or only NaN on an axis, leave the infinite start value in place, and a unit square
  // then serves as the bounds.
  if (!any || !std::isfinite(min_x) || !std::isfinite(min_y)) min_x = 0, min_y = 0, max_x = 1, max_y = 1;
  Frame frame;
  const bool degrees = std::all_of(layers.begin(), layers.end(), [](const MapLayer& l) { return l.in_degrees; });
  // A degree of longitude shrinks with the cosine of the latitude: for latitudes 50 to 70 the
  // middle is 60 and k is 0.5, so 10 degrees of longitude count as 5. The floor of 0.01 keeps x
  // from collapsing near the poles.
  if (degrees) frame.k = std::max(std::cos((min_y + max_y) / 2 * 0.017453292519943295), 0.01);
  // A single point has no extent; the lower limit avoids a division by zero and gives a picture of
  // 1024 by 1024.
  const double dx = std::max((max_x - min_x) * frame.k, 1e-9);
  const double dy = std::max(max_y - min_y, 1e-9);
  frame.scale = kDrawn / std::max(dx, dy);
  frame.width = std::lround(dx * frame.scale + 2 * kMargin);
  frame.height = std::lround(dy * frame.scale + 2 * kMargin);
  frame.min_x = min_x;
  frame.max_y = max_y;
  return frame;
}

std::string one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

struct Drawing {
  const Frame& frame;
  std::size_t budget = kMapPointBudget;

  // y is measured down from max_y because the y axis of SVG grows downward. For circles svg_map
  // splits the result at its one space.
  std::string at(const MapPosition& p) const {
    return one_decimal((p.first - frame.min_x) * frame.k * frame.scale + kMargin) + " " +
           one_decimal((frame.max_y - p.second) * frame.scale + kMargin);
  }
  void path(const std::vector<MapPosition>& points, std::string& out) const {
    for (std::size_t i = 0; i < points.size(); ++i) out += (i == 0 ? "M" : "L") + at(points[i]);
  }
};

}  // namespace

void map_points(const std::vector<MapLayer>& layers, const std::function<void(const MapPosition&)>& point) {
  std::size_t count = 0;
  for (const MapLayer& layer : layers)
    for (const MapShape& shape : layer.shapes) {
      count += points_of(shape);
      // The whole shape is counted before a point of it is given, so no shape enters the bounds in
      // part.
      if (count > kMapPointBudget) return;
      if (const auto* p = std::get_if<MapPoint>(&shape)) {
        point({p->x, p->y});
      } else if (const auto* line = std::get_if<MapLine>(&shape)) {
        for (const MapPosition& q : line->points) point(q);
      } else {
        for (const auto& ring : std::get<MapPolygon>(shape).rings)
          for (const MapPosition& q : ring) point(q);
      }
    }
}

std::string svg_map(const std::vector<MapLayer>& layers) {
  const Frame frame = frame_of(layers);
  const std::string w = std::to_string(frame.width), h = std::to_string(frame.height);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                    "\" viewBox=\"0 0 " + w + " " + h + "\">";
  Drawing drawing{frame};
  for (std::size_t i = 0; i < layers.size(); ++i) {
    std::string areas, lines, points;
    for (const MapShape& shape : layers[i].shapes) {
      if (const auto* p = std::get_if<MapPoint>(&shape)) {
        if (drawing.budget == 0) continue;
        --drawing.budget;
        const std::string xy = drawing.at({p->x, p->y});
        const std::size_t space = xy.find(' ');
        points += "<circle cx=\"" + xy.substr(0, space) + "\" cy=\"" + xy.substr(space + 1) + "\" r=\"12\"/>";
      } else if (const auto* line = std::get_if<MapLine>(&shape)) {
        // A line that does not fit the rest of the budget is left out whole; a later, shorter one
        // may still be drawn.
        if (line->points.empty() || line->points.size() > drawing.budget) continue;
        drawing.budget -= line->points.size();
        drawing.path(line->points, lines);
      } else {
        for (const auto& ring : std::get<MapPolygon>(shape).rings) {
          if (ring.size() > drawing.budget) break;
          drawing.budget -= ring.size();
          drawing.path(ring, areas);
          areas += "Z";
        }
      }
    }
    // Layer 0 takes colours 0, 1 and 2, layer 1 takes 3, 4 and 5, layer 2 takes 6, 7 and 0; as 3
    // and 8 share no factor, the sets repeat only after eight layers.
    const char* area = kMapPalette[(3 * i) % 8];
    const char* line = kMapPalette[(3 * i + 1) % 8];
    const char* point = kMapPalette[(3 * i + 2) % 8];
    // Areas are written first and points last, so that a layer's points lie above its own areas.
    // The even-odd rule leaves inner rings unfilled as holes.
    if (!areas.empty())
      out += "<path d=\"" + areas + "\" fill=\"" + area + "\" fill-opacity=\"0.3\" fill-rule=\"evenodd\" stroke=\"" +
             area + "\" stroke-width=\"3\"/>";
    if (!lines.empty())
      out += "<path d=\"" + lines + "\" fill=\"none\" stroke=\"" + line +
             "\" stroke-width=\"6\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>";
    if (!points.empty())
      out += std::string("<g fill=\"") + point + "\" stroke=\"#ffffff\" stroke-width=\"3\">" + points + "</g>";
  }
  return out + "</svg>";
}

}  // namespace quendral
