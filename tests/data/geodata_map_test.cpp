// The map picture of a geodata file, made as the converters make it: GPX
// read by the program itself, shapes through ogr2ogr's GeoJSON, rasters
// through gdal_translate's PNG (stand-ins of the GDAL programs on PATH).

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/data/converter_probe.h"
#include "core/data/converter_run.h"
#include "core/data/png_writer.h"
#include "core/fs/conversion_ops.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class GeodataMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CACHE_HOME", (scratch.path() / "cache").string());
    fs::create_directories(bin);
    env.prepend_path(bin);
    fs::create_directories(work);
  }
  Result<std::string> map_of(const fs::path& input) {
    fs::remove_all(work);
    fs::create_directories(work);
    const ConverterChoice choice{ConvertTool::Gdal, LocalTool{bin / "gdalinfo"}};
    Result<fs::path> made = run_converter(choice, ConversionOp::of(ConversionOpKind::Map), input, work, "svg",
                                          std::nullopt, StopFlag(), [](const ToolEvent&) {});
    if (!made) return std::move(made).error();
    std::ifstream in(*made);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = scratch.path() / name;
    std::ofstream(path) << text;
    return path;
  }
  static std::string gpx(const std::string& body) {
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\">" + body + "</gpx>";
  }
  // A gdalinfo that answers `info`, and a gdal_translate that copies the
  // test's PNG to its last argument.
  void raster(const std::string& info) {
    gdalinfo = std::make_unique<testing::FakeRuntime>(
        bin, "gdalinfo",
        std::map<std::string, std::string>{{"--version", "echo 'GDAL 3.8.4, released 2024/02/08'"},
                                           {"*", "echo '" + info + "'"}});
    translate = std::make_unique<testing::FakeRuntime>(
        bin, "gdal_translate",
        std::map<std::string, std::string>{
            {"*", "for a in \"$@\"; do last=\"$a\"; done; cp '" + (scratch.path() / "fixture.png").string() +
                      "' \"$last\""}});
  }

  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  fs::path bin = scratch.path() / "bin";
  fs::path work = scratch.path() / "work";
  std::unique_ptr<testing::FakeRuntime> gdalinfo, ogrinfo, ogr2ogr, translate;
};

constexpr char kEmptyPicture[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1024\" viewBox=\"0 0 1024 1024\"></svg>";

TEST_F(GeodataMapTest, GpxFilesAreDrawnByTheProgramItself) {
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing in it", "", kEmptyPicture},
      // A lone point has no extent: it sits at the corner of a square picture,
      // in the point colour of the third layer.
      {"one waypoint", "<wpt lat=\"47.5\" lon=\"8.5\"></wpt>",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1024\" viewBox=\"0 0 1024 1024\">"
       "<g fill=\"#2f7fd0\" stroke=\"#ffffff\" stroke-width=\"3\"><circle cx=\"16.0\" cy=\"16.0\" r=\"12\"/></g></svg>"},
      // Around 60° north a degree of longitude is half as long as one of
      // latitude: one degree each way gives a picture half as wide as high.
      {"a track at 60 degrees north",
       "<trk><trkseg><trkpt lat=\"59.5\" lon=\"10\"></trkpt><trkpt lat=\"60.5\" lon=\"11\"></trkpt></trkseg></trk>",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"528\" height=\"1024\" viewBox=\"0 0 528 1024\">"
       "<path d=\"M16.0 1008.0L512.0 16.0\" fill=\"none\" stroke=\"#e0732c\" stroke-width=\"6\" "
       "stroke-linejoin=\"round\" stroke-linecap=\"round\"/></svg>"},
  };
  for (const Case& c : cases) {
    const Result<std::string> svg = map_of(write("walk.gpx", gpx(c.body)));
    ASSERT_TRUE(svg) << c.what << ": " << render(svg.error());
    EXPECT_EQ(*svg, c.expected) << c.what;
  }
  const Result<std::string> broken = map_of(write("bad.gpx", "\xff\xfe not text"));
  EXPECT_FALSE(broken);
}

TEST_F(GeodataMapTest, ShapesAreDrawnFromTheGeoJsonOfEachLayerWithItsOwnColours) {
  // Layer "-x" is never handed over as an argument and "table" has no
  // geometry; "roads" is in metres, so it is projected to degrees and
  // simplified to 1/2048 of its larger side.
  const std::string layers =
      R"({"driverLongName":"GeoPackage","layers":[)"
      R"({"name":"roads","featureCount":1,"geometryFields":[{"type":"LineString","extent":[0,0,4096,1024],)"
      R"("coordinateSystem":{"wkt":"PROJCRS[\"ETRS89 / UTM zone 32N\",ID[\"EPSG\",25832]]"}}]},)"
      R"({"name":"-x","featureCount":1,"geometryFields":[{"type":"Point"}]},)"
      R"({"name":"table","featureCount":4},)"
      R"({"name":"lakes","featureCount":1,"geometryFields":[{"type":"Polygon"}]}]})";
  gdalinfo = std::make_unique<testing::FakeRuntime>(
      bin, "gdalinfo", std::map<std::string, std::string>{{"--version", "echo 'GDAL 3.8.4, released 2024/02/08'"}});
  ogrinfo = std::make_unique<testing::FakeRuntime>(bin, "ogrinfo",
                                                   std::map<std::string, std::string>{{"*", "echo '" + layers + "'"}});
  // layer0 gets a line, layer1 a square with a square hole, a feature
  // without geometry and an element that is no feature.
  const std::string writes =
      "for a in \"$@\"; do case \"$a\" in */layer0.geojson) printf '%s' '{\"features\":[{\"geometry\":"
      "{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,1]]}}]}' > \"$a\";; */layer1.geojson) printf '%s' "
      "'{\"features\":[{\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[0,4],[4,4],[0,0]],"
      "[[1,1],[1,2],[2,2],[1,1]]]}},{\"properties\":{}},7]}' > \"$a\";; esac; done";
  ogr2ogr = std::make_unique<testing::FakeRuntime>(bin, "ogr2ogr", std::map<std::string, std::string>{{"*", writes}});

  const Result<std::string> svg = map_of(write("area.gpkg", "gpkg"));
  ASSERT_TRUE(svg) << render(svg.error());
  const auto calls = ogr2ogr->calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<std::string> roads{"-f", "GeoJSON", "-if", "GPKG", "-lco", "COORDINATE_PRECISION=7", "-limit",
                                       "50000", "-t_srs", "EPSG:4326", "-simplify", "2",
                                       (work / "layer0.geojson").string(), (scratch.path() / "area.gpkg").string(),
                                       "roads"};
  EXPECT_EQ(calls[0], roads);
  EXPECT_EQ(calls[1].back(), "lakes");
  EXPECT_EQ(std::count(calls[1].begin(), calls[1].end(), "-t_srs"), 0);
  // The road is a line of layer 0; the lake an area of layer 1, its hole a
  // second ring of the same path.
  EXPECT_NE(svg->find("stroke=\"#e0732c\" stroke-width=\"6\""), std::string::npos) << *svg;
  const std::regex area("<path d=\"M[^\"]*ZM[^\"]*Z\" fill=\"#a35bd1\" fill-opacity=\"0.3\" fill-rule=\"evenodd\"");
  EXPECT_TRUE(std::regex_search(*svg, area)) << *svg;

  // A layer whose GeoJSON is not there fails the picture.
  ogr2ogr = std::make_unique<testing::FakeRuntime>(bin, "ogr2ogr", std::map<std::string, std::string>{{"*", "true"}});
  EXPECT_FALSE(map_of(write("area.gpkg", "gpkg")));
}

TEST_F(GeodataMapTest, RastersAreRenderedByGdalAndSetInTheSvg) {
  const Result<std::string> png = encode_png_rgba(3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200));
  ASSERT_TRUE(png);
  std::ofstream(scratch.path() / "fixture.png", std::ios::binary) << *png;
  struct Case {
    const char* what;
    std::string info;
    std::vector<std::string> expected;  // the arguments between "PNG" and the input
  };
  const Case cases[] = {
      {"a wide picture of one band with colours",
       R"({"size":[2000,1000],"bands":[{"type":"Byte","colorTable":{"count":2}}]})",
       {"-outsize", "1024", "0", "-expand", "rgba"}},
      {"a tall picture of four bands with alpha",
       R"({"size":[500,2000],"bands":[{"type":"Byte"},{"type":"Byte"},{"type":"Byte"},)"
       R"({"type":"Byte","colorInterpretation":"Alpha"}]})",
       {"-outsize", "0", "1024", "-b", "1", "-b", "2", "-b", "3", "-b", "4"}},
      {"three bands of bytes and one of heights",
       R"({"size":[100,100],"bands":[{"type":"Byte"},{"type":"Byte"},{"type":"Byte"},{"type":"Float32"}]})",
       {"-b", "1", "-ot", "Byte", "-scale"}},
      {"two bands", R"({"size":[100,100],"bands":[{"type":"Byte"},{"type":"Byte"}]})",
       {"-b", "1", "-ot", "Byte", "-scale"}},
  };
  for (const Case& c : cases) {
    raster(c.info);
    const Result<std::string> svg = map_of(write("dem.tif", "tif"));
    ASSERT_TRUE(svg) << c.what << ": " << render(svg.error());
    const auto calls = translate->calls();
    ASSERT_FALSE(calls.empty());
    std::vector<std::string> args = calls.back();
    ASSERT_GE(args.size(), 7u) << c.what;
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"-q", "-if", "GTiff", "-of", "PNG"}))
        << c.what;
    EXPECT_EQ(std::vector<std::string>(args.begin() + 5, args.end() - 2), c.expected) << c.what;
    EXPECT_EQ(args.back(), (work / "map.png").string());
    EXPECT_TRUE(svg->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\" "
                                 "viewBox=\"0 0 3 2\"><image width=\"3\" height=\"2\" "
                                 "href=\"data:image/png;base64,iVBORw0KGgo"))
        << *svg;
    EXPECT_TRUE(svg->ends_with("\"/></svg>"));
  }

  std::ofstream(scratch.path() / "fixture.png") << "not a picture";
  raster(R"({"size":[10,10],"bands":[{"type":"Byte"}]})");
  const Result<std::string> unreadable = map_of(write("dem.tif", "tif"));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(render(unreadable.error()), "GDAL could not read it as geodata.");
}

}  // namespace
}  // namespace quendral
