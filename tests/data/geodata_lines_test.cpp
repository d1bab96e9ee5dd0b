/*
 * Checks how GDAL's facts become readable text. The number, distance, extent and geometry helpers
 * are tested first on their own, then geodata_fact_lines is given hand-built vector and raster
 * values and its rows are compared as "label: value" strings. The order of the rows is therefore
 * part of what is fixed here, and so is which rows are left out when a fact is missing.
 */
#include "core/data/geodata_lines.h"

#include <gtest/gtest.h>

#include "core/i18n/render.h"

namespace quendral {
namespace {

std::vector<std::string> geodata_lines_text(const std::vector<FactRow>& rows) {
  std::vector<std::string> out;
  for (const FactRow& row : rows) out.push_back(render(row.label) + ": " + render(row.value));
  return out;
}

TEST(GeodataNumbers, DecimalsAndDistances) {
  // Trailing zeros go only after a decimal point, so 1500 keeps its own. Exact halves round to the
  // even digit: 0.25 gives "0.2" and 2.5 gives "2". A negative value that rounds to zero keeps its
  // sign.
  const std::tuple<double, int, const char*> decimals[] = {
      {12.30, 6, "12.3"}, {1000.0, 6, "1000"}, {0.25, 1, "0.2"}, {2.5, 0, "2"}, {1500, 0, "1500"}, {-0.5, 0, "-0"},
  };
  for (const auto& [value, n, text] : decimals)
    EXPECT_EQ(format_decimal(value, static_cast<std::uint16_t>(n)), text) << value;
  // The unit is chosen before rounding, which is why 999.6 reads "1000 m" and not "1 km".
  // Kilometres carry one decimal below 100 km, so 99999 rounds to 100.0 and loses its zero, while
  // 123456 is shown whole.
  const std::pair<double, const char*> distances[] = {
      {850.4, "850 m"}, {999.6, "1000 m"}, {1000, "1 km"}, {12345, "12.3 km"}, {12000, "12 km"},
      {99999, "100 km"}, {100000, "100 km"}, {123456, "123 km"},
  };
  for (const auto& [metres, text] : distances) EXPECT_EQ(render(distance_text(metres)), text) << metres;
  // Degrees keep five decimals, other units two.
  EXPECT_EQ(extent_text({5.1234567, 45.5, 10.0, 47.25}, true), "5.12346, 45.5 \u2013 10, 47.25");
  EXPECT_EQ(extent_text({2600000.123, 1200000, 2600100.5, 1200100}, false), "2600000.12, 1200000 \u2013 2600100.5, 1200100");
}

TEST(GeodataNumbers, GeometryKinds) {
  // Z, ZM and "3D" make no difference to the kind. An empty key stands for a type that gets no
  // word of its own.
  const std::pair<const char*, const char*> kinds[] = {
      {"MultiPolygon Z", "geo.areas"}, {"3D MultiPolygon", "geo.areas"}, {"Point ZM", "geo.points"},
      {"MultiLineString", "geo.lines"}, {"CompoundCurve", "geo.lines"}, {"MultiCurve", "geo.lines"},
      {"MultiSurface Z", "geo.areas"}, {"Curve", "geo.mixed"}, {"GeometryCollection", "geo.mixed"},
      {"None", ""}, {"", ""},
  };
  for (const auto& [type, key] : kinds) EXPECT_EQ(geometry_kind_key(type).value_or(""), key) << type;
}

GdalLayer gdal_layer_named(std::string name, std::string type, std::uint64_t count) {
  GdalLayer l;
  l.name = std::move(name);
  l.geometry_type = std::move(type);
  l.feature_count = count;
  return l;
}

TEST(GeodataLines, VectorLayersWithTheFirstCoordinateSystem) {
  GdalVector v;
  v.driver_long_name = "GeoPackage";
  for (int i = 1; i <= 9; ++i) v.layers.push_back(gdal_layer_named("l" + std::to_string(i), "Point", 1));
  v.layers[1] = gdal_layer_named("roads", "MultiLineString", 12);
  // "None" leaves out the kind, yet the count stays: "notes (12 features)".
  v.layers[2] = gdal_layer_named("notes", "None", 12);
  // Only the ninth layer has a coordinate system and an extent. Both must appear although that
  // layer is hidden behind "1 more".
  v.layers[8].crs = CrsInfo{"CH1903+ / LV95", 2056};
  v.layers[8].extent = std::array<double, 4>{2600000.126, 1200000, 2600100, 1200100};
  EXPECT_EQ(geodata_lines_text(geodata_fact_lines(v)),
            (std::vector<std::string>{
                "Format: GeoPackage",
                "Layers: l1 (points, 1 feature); roads (lines, 12 features); notes (12 features); l4 (points, 1 feature); "
                "l5 (points, 1 feature); l6 (points, 1 feature); l7 (points, 1 feature); l8 (points, 1 feature); 1 more",
                "Coordinate system: CH1903+ / LV95 (EPSG:2056)",
                "Extent: 2600000.13, 1200000 \u2013 2600100, 1200100",
            }));
  EXPECT_EQ(geodata_lines_text(geodata_fact_lines(GdalVector{})), std::vector<std::string>{});
}

TEST(GeodataLines, RasterSizeBandsAndFootprint) {
  GdalRaster r;
  r.driver_long_name = "GeoTIFF";
  r.width = 1200;
  r.height = 800;
  // Both bands share a type, so it is named once.
  r.bands = {GdalBand{"Byte", "Red", false}, GdalBand{"Byte", "Green", false}};
  r.crs = CrsInfo{"WGS 84", 4326};
  r.pixel_size = std::pair{0.000277777777, 0.000277777777};
  r.extent_degrees = std::array<double, 4>{7, 46, 7.5, 46.25};
  EXPECT_EQ(geodata_lines_text(geodata_fact_lines(r)), (std::vector<std::string>{
                                                 "Format: GeoTIFF",
                                                 "Size in pixels: 1200 × 800",
                                                 "Bands: 2 (Byte)",
                                                 "Coordinate system: WGS 84 (EPSG:4326)",
                                                 "Pixel size: 0.000278 × 0.000278",
                                                 "Extent in degrees: 7, 46 \u2013 7.5, 46.25",
                                             }));
  // Size and bands are shown even when nothing is known about them, but an empty driver name gives
  // no format row.
  GdalRaster bare;
  bare.bands = {GdalBand{}};
  EXPECT_EQ(geodata_lines_text(geodata_fact_lines(bare)), (std::vector<std::string>{"Size in pixels: 0 × 0", "Bands: 1 ()"}));
}

}  // namespace
}  // namespace quendral
