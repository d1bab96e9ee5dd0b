/*
 * Checks how GeoJSON geometry becomes drawable shapes and how a converter's text output is loaded.
 * A geometry is parsed, handed to geojson_shapes and flattened into one short string, so a table
 * of cases can compare kind, coordinates and point counts together. The second test writes files
 * to a scratch folder and loads them with read_converter_text.
 */
#include "core/data/geojson_shapes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/data/converter_text.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// The shapes as "P x,y", "L n" (points) and "A r1 r2…" (points per ring).
std::string geojson_shapes_text(const char* geometry) {
  std::vector<MapShape> shapes;
  geojson_shapes(nlohmann::json::parse(geometry), shapes);
  std::string out;
  for (const MapShape& s : shapes) {
    if (!out.empty()) out += "; ";
    if (const auto* p = std::get_if<MapPoint>(&s)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "P %g,%g", p->x, p->y);
      out += buffer;
    } else if (const auto* l = std::get_if<MapLine>(&s)) {
      out += "L " + std::to_string(l->points.size());
    } else {
      out += "A";
      // A polygon without rings leaves a bare "A", so "A 2; A" is one polygon with a ring of two
      // points and then one with no ring.
      for (const auto& ring : std::get<MapPolygon>(s).rings) out += " " + std::to_string(ring.size());
    }
  }
  return out;
}

TEST(GeojsonShapes, EachTypeAndItsBadCoordinates) {
  // A bad position is left out on its own: the point is lost, but a line whose positions are all
  // bad stays as "L 0".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"Point","coordinates":[7.5,46.9,540]})", "P 7.5,46.9"},
      {R"({"type":"Point","coordinates":[7.5]})", ""},
      {R"({"type":"MultiPoint","coordinates":[[1,2],["x",3],[4,5]]})", "P 1,2; P 4,5"},
      {R"({"type":"LineString","coordinates":[["a"],[1]]})", "L 0"},
      {R"({"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[]]})", "L 2; L 0"},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1],[0,0]],[[0.1,0.1],[0.2,0.1],[0.1,0.1]]]})", "A 4 3"},
      {R"({"type":"Polygon","coordinates":[]})", "A"},
      {R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,1]]], 5]})", "A 2; A"},
      {R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,1]},
          {"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[2,2]}]}]})", "P 1,1; P 2,2"},
      {R"({"type":"point","coordinates":[1,1]})", ""},
      {R"({"coordinates":[1,1]})", ""},
      {R"([1,2])", ""},
  };
  for (const auto& [geometry, shapes] : cases) EXPECT_EQ(geojson_shapes_text(geometry), shapes) << geometry;
}

TEST(ConverterText, TakenOnlyFromARegularFileWithinItsLimit) {
  testing::ScratchDir dir;
  // The byte FF cannot occur in UTF-8. It has to come back as EF BF BD, the replacement character,
  // with the text around it unchanged.
  std::ofstream(dir / "out.geojson") << "{\"type\":\"Feature\xff\"}";
  auto text = read_converter_text(dir / "out.geojson");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"type\":\"Feature\xef\xbf\xbd\"}");
  EXPECT_FALSE(read_converter_text(dir / "missing.geojson"));
  std::ofstream(dir / "big.geojson").close();
  // 67108865 is 64 * 1024 * 1024 + 1, one byte over the limit. Growing an empty file reaches that
  // size without writing the data.
  std::filesystem::resize_file(dir / "big.geojson", 67108865);
  auto big = read_converter_text(dir / "big.geojson");
  ASSERT_FALSE(big);
  EXPECT_EQ(render(big.error()), "Too many shapes to draw: GDAL wrote more than 64 MB for one layer.");
}

}  // namespace
}  // namespace quendral
