/*
 * Covers the way from GDAL's answers to the property rows of a geodata file. The first tests feed
 * recorded text straight to the parsers of WKT, ogrinfo JSON and gdalinfo JSON. The later ones put
 * shell scripts named like the GDAL programs at the front of PATH, run the real request code
 * against them, and read the scripts' log to see which programs ran, in which order and how often.
 * That log is what proves that answers are reused instead of asked for again.
 */
#include "core/data/gdal_facts.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/shell/properties_job.h"
#include "core/config/preview_config.h"
#include "core/data/converter_probe.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

TEST(GdalAnswers, CoordinateSystemsFromWkt) {
  // The code must come from the system's own ID, not a nested one: 2056 is wanted, while 4150
  // belongs to the base system inside. The older AUTHORITY form yields a name but no code. Spaces
  // and a plus sign around the number are accepted, a number too large for 32 bits drops only the
  // code, and text that is cut off still gives its name.
  const std::tuple<const char*, const char*, std::optional<std::uint32_t>> cases[] = {
      {"PROJCRS[\"CH1903+ / LV95\",BASEGEOGCRS[\"CH1903+\",ID[\"EPSG\",4150]],CS[Cartesian,2],ID[\"EPSG\",2056]]",
       "CH1903+ / LV95", 2056},
      {"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\"],AUTHORITY[\"EPSG\",\"4326\"]]", "WGS 84", std::nullopt},
      {"GEOGCRS[\"x\",ID[\"EPSG\", +4326 ]]", "x", 4326},
      {"GEOGCRS[\"x\",ID[\"EPSG\",99999999999]]", "x", std::nullopt},
      {"GEOGCRS[\"cut", "cut", std::nullopt},
  };
  for (const auto& [wkt, name, epsg] : cases) {
    const std::optional<CrsInfo> crs = crs_from_wkt(wkt);
    ASSERT_TRUE(crs) << wkt;
    EXPECT_EQ(crs->name, name);
    EXPECT_EQ(crs->epsg, epsg) << wkt;
  }
  // Without a name there is no coordinate system at all, rather than one with an empty name.
  EXPECT_FALSE(crs_from_wkt("LOCAL_CS[\"\"]"));
  EXPECT_FALSE(crs_from_wkt("no brackets"));
}

TEST(GdalAnswers, SmallHelpers) {
  EXPECT_EQ(leading_number("7"), 7u);
  EXPECT_EQ(leading_number("12rc1"), 12u);
  EXPECT_FALSE(leading_number("x1"));
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number holds, so it is
  // refused instead of wrapping to 0.
  EXPECT_FALSE(leading_number("4294967296"));
  // Each character outside ASCII letters and digits becomes one underscore, however many bytes it
  // has: "É", "é", the space and the dot give four in all.
  EXPECT_EQ(ascii_alnum_name("Été 2024.gpx"), "_t__2024_gpx");
  EXPECT_EQ(gdal_driver_for_extension("/x/roads.GPKG").value_or(""), "GPKG");
  EXPECT_EQ(gdal_driver_for_extension("a.tiff").value_or(""), "GTiff");
  // Only the last extension counts, so this is a ".zip" and not a GeoPackage.
  EXPECT_FALSE(gdal_driver_for_extension("roads.gpkg.zip"));
}

TEST(GdalAnswers, OgrinfoLayers) {
  // Damaged parts cost only themselves. A count of -1 reads as 0; five numbers make no extent, but
  // in layer "b" the text "x" is dropped and the four numbers left, 1 to 4, do. The bare 7 stays
  // as a layer without a name, which is why four layers are expected.
  auto read = vector_facts_from_json(R"({"driverLongName":"GeoPackage","layers":[
      {"name":"a","featureCount":-1,"geometryFields":[{"type":"Point","extent":[1,2,3,4,5]}]},
      {"name":"b","featureCount":3,"geometryFields":[{"type":"Polygon","extent":[1,"x",2,3,4],
        "coordinateSystem":{"wkt":"GEOGCRS[\"WGS 84\",ID[\"EPSG\",4326]]"}}]},
      7,
      {"name":"c","geometryFields":[]}]})");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->layers.size(), 4u);
  EXPECT_EQ(read->driver_long_name, "GeoPackage");
  EXPECT_EQ(read->layers[0].feature_count, 0u);
  EXPECT_FALSE(read->layers[0].extent);
  EXPECT_EQ(read->layers[1].extent, (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(read->layers[1].crs, (CrsInfo{"WGS 84", 4326}));
  EXPECT_TRUE(read->layers[1].has_geometry_field);
  EXPECT_EQ(read->layers[2].name, "");
  EXPECT_FALSE(read->layers[3].has_geometry_field);
  for (const char* bad : {"", "[]", "{\"layers\":{}}", "{\"layers\":[]} x"})
    EXPECT_FALSE(vector_facts_from_json(bad)) << bad;
  // Nesting this deep is well-formed JSON and must still be refused.
  EXPECT_FALSE(vector_facts_from_json(std::string(200, '[') + std::string(200, ']')));
}

TEST(GdalAnswers, GdalinfoRasters) {
  // The pixel size comes from the second and sixth geoTransform values without their sign, so
  // -0.25 gives 0.25. The corner with "x" is left out, otherwise the largest longitude would be 8;
  // the other two corners give 7 to 7.5 and 45.5 to 46. The band given as 3 becomes an empty band,
  // so the count stays right.
  auto read = raster_facts_from_json(R"({"driverLongName":"GeoTIFF","size":[10,20],
      "bands":[{"type":"Byte","colorInterpretation":"Palette","colorTable":{}}, 3],
      "geoTransform":[7,0.5,0,46,0,-0.25],
      "wgs84Extent":{"coordinates":[[[7,46],[8,"x"],[7.5,45.5]]]}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 10u);
  EXPECT_EQ(read->height, 20u);
  EXPECT_EQ(read->bands, (std::vector<GdalBand>{{"Byte", "Palette", true}, {}}));
  EXPECT_EQ(read->pixel_size, (std::pair<double, double>{0.5, 0.25}));
  EXPECT_EQ(read->extent_degrees, (std::array<double, 4>{7, 45.5, 7.5, 46}));
  // With a single corner the smallest and largest values coincide.
  auto single = raster_facts_from_json(R"({"size":[1,1],"bands":[],"wgs84Extent":{"coordinates":[[[3,4]]]}})");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->extent_degrees, (std::array<double, 4>{3, 4, 3, 4}));
  // The size needs two numbers, neither negative, and the list of bands must be present, though it
  // may be empty as above.
  for (const char* bad : {R"({"size":[1],"bands":[]})", R"({"size":[1,-2],"bands":[]})", R"({"size":[1,2]})",
                          R"({"bands":[]})"}) {
    auto refused = raster_facts_from_json(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(render(refused.error()), "GDAL could not read it as geodata.");
  }
}

// Stand-ins for the GDAL programs on PATH: each logs its arguments and the
// variables GDAL is given, then prints its recorded answer.
class FakeGdalPrograms {
 public:
  explicit FakeGdalPrograms(const std::filesystem::path& folder) : bin_(folder / "bin"), log_(folder / "gdal.log") {
    std::filesystem::create_directories(bin_);
    env_.prepend_path(bin_);
  }
  // Writes the script, replacing an earlier one of the same name. A "--version" call logs just
  // "version"; other calls log the name, the arguments and the two variables on one line before
  // printing the answer. The quoted 'ANSWER' keeps the shell from expanding anything in the JSON,
  // while the version text stands in single quotes and so must not contain one.
  void program(const std::string& name, const std::string& answer, const std::string& version = "GDAL 3.10.1, released 2025/01/08") {
    const auto path = bin_ / name;
    std::ofstream script(path);
    script << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" << version << "'; echo version >> '" << log_.string()
           << "'; exit 0; fi\n{ printf '" << name << "'; for a in \"$@\"; do printf ' %s' \"$a\"; done; "
           << "printf ' PAM=%s NET=%s\\n' \"$GDAL_PAM_ENABLED\" \"$PROJ_NETWORK\"; } >> '" << log_.string() << "'\n"
           << "cat <<'ANSWER'\n" << answer << "\nANSWER\n";
    // Closed before it can be run: the text is then fully written, and Linux refuses to execute a
    // file still open for writing.
    script.close();
    ::chmod(path.c_str(), 0755);
  }
  // Reads the log afresh each time, one entry per run in order. Before the first run there is no
  // log, which gives an empty list.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  ScopedEnv& env() { return env_; }

 private:
  std::filesystem::path bin_;
  std::filesystem::path log_;
  ScopedEnv env_;
};

// The deadline is a fixed point in time counted from this call, so each request takes a new
// runner.
ToolRunner installed_gdal_runner() {
  ToolRunner runner;
  runner.environment = gdal_environment();
  runner.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  runner.timeout = std::chrono::seconds(20);
  return runner;
}

TEST(GdalFacts, ARasterOnlyGeoPackageIsAskedOfGdalinfo) {
  ScratchDir dir;
  FakeGdalPrograms gdal(dir.path());
  // The one layer has no geometry field and no features, which is what sends the request on to
  // gdalinfo.
  gdal.program("ogrinfo", R"({"driverLongName":"GeoPackage","layers":[{"name":"tiles","featureCount":0}]})");
  gdal.program("gdalinfo", R"({"driverLongName":"GeoPackage","size":[256,256],"bands":[{"type":"Byte"}]})");
  auto facts = gdal_facts(installed_gdal_runner(), "/data/t.gpkg", "/data/t.gpkg");
  ASSERT_TRUE(facts) << render(facts.error());
  ASSERT_TRUE(std::holds_alternative<GdalRaster>(*facts));
  EXPECT_EQ(std::get<GdalRaster>(*facts).width, 256u);
  // Both runs show PAM=NO and NET=OFF, so the variables from gdal_environment reached the
  // programs.
  EXPECT_EQ(gdal.calls(), (std::vector<std::string>{
                              "ogrinfo -json -ro -so -al -if GPKG /data/t.gpkg PAM=NO NET=OFF",
                              "gdalinfo -json -if GPKG /data/t.gpkg PAM=NO NET=OFF",
                          }));
}

TEST(GdalFacts, WhatStopsARequest) {
  ScratchDir dir;
  FakeGdalPrograms gdal(dir.path());
  gdal.program("ogrinfo", "not json");
  auto unreadable = gdal_facts(installed_gdal_runner(), "/d/r.shp", "/d/r.shp");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(render(unreadable.error()), "GDAL could not read it as geodata.");

  auto not_geodata = gdal_facts(installed_gdal_runner(), "/d/r.csv", "/d/r.csv");
  ASSERT_FALSE(not_geodata);
  EXPECT_EQ(render(not_geodata.error()), "GDAL does not read this kind of file here.");

  // The deadline has passed before the request starts. That is reported ahead of the missing
  // gdalinfo, and the 20 s in the message matches the runner's timeout, not the time that really
  // went by.
  ToolRunner late = installed_gdal_runner();
  late.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto timed_out = gdal_facts(late, "/d/r.tif", "/d/r.tif");
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(render(timed_out.error()), "Stopped after 20 s (the timeout in [preview])");

  auto missing = gdal_facts(installed_gdal_runner(), "/d/r.tif", "/d/r.tif");
  ASSERT_FALSE(missing);
  EXPECT_EQ(render(missing.error()), "gdalinfo is not installed");
  EXPECT_EQ(gdal.calls().size(), 1u);
}

TEST(ConverterProbe, GdalVersions) {
  // The second text is the version to name when it is too old, and empty when nothing is refused,
  // which includes output that cannot be read as a version. Parts compare as numbers: 3.10 is
  // newer than 3.7, though it sorts before it as text. A missing third part counts as 0, so "2.4"
  // becomes "2.4.0".
  const std::pair<const char*, const char*> cases[] = {
      {"GDAL 3.6.2, released 2023/01/02", "3.6.2"}, {"GDAL 3.6.0dev, released 2022/01/01", "3.6.0"},
      {"GDAL 2.4 released", "2.4.0"},              {"GDAL 3.7.0, released 2023/05/10", ""},
      {"GDAL 3.10.1, released 2025/01/08", ""},    {"GDAL 4.0.0", ""},
      {"GDAL 3", ""},                              {"", ""},
      {"gdal 3.1.0", ""},
  };
  for (const auto& [output, too_old] : cases) EXPECT_EQ(gdal_too_old_version(output).value_or(""), too_old) << output;
}

TEST(ConverterProbe, AnOldGdalIsRefusedAndEachProgramAskedOnce) {
  ScratchDir dir;
  PreviewConfig config = default_preview_config();
  // Without containers the choice rests on the installed program alone.
  config.container = "off";
  {
    FakeGdalPrograms gdal(dir / "old");
    gdal.program("gdalinfo", "{}", "GDAL 3.6.2, released 2023/01/02");
    const ConverterChoice choice = probe_conversion_tool(config, ConvertTool::Gdal);
    ASSERT_TRUE(std::holds_alternative<UnavailableTool>(choice.how));
    EXPECT_EQ(render(std::get<UnavailableTool>(choice.how).message),
              "GDAL 3.6.2 is installed, too old for this: it needs GDAL 3.7 or newer.");
  }
  {
    FakeGdalPrograms gdal(dir / "new");
    gdal.program("gdalinfo", "{}");
    for (int i = 0; i < 2; ++i) {
      const ConverterChoice choice = probe_conversion_tool(config, ConvertTool::Gdal);
      ASSERT_TRUE(std::holds_alternative<LocalTool>(choice.how));
      EXPECT_EQ(std::get<LocalTool>(choice.how).program, dir / "new" / "bin" / "gdalinfo");
    }
    // Two probes leave a single line, so the second was answered from memory. The refusal of the
    // program in "old" did not carry over to the one in "new".
    EXPECT_EQ(gdal.calls(), std::vector<std::string>{"version"});
  }
}

// An empty result can mean that the read gave no item properties or that the item has no fact
// rows.
std::vector<std::string> geodata_property_lines(const std::filesystem::path& path, const PreviewConfig& config) {
  std::vector<std::string> out;
  PropertiesEvent event = read_item_properties(path, config);
  const auto* item = std::get_if<ItemProperties>(&event);
  if (item == nullptr || !item->fact_rows) return out;
  for (const FactRow& row : *item->fact_rows) out.push_back(render(row.label) + ": " + render(row.value));
  return out;
}

TEST(GeodataProperties, GdalIsAskedOncePerUnchangedFile) {
  ScratchDir dir;
  FakeGdalPrograms gdal(dir.path());
  // Keeps stored answers inside the scratch folder, apart from the real cache of whoever runs the
  // test.
  gdal.env().set("XDG_CACHE_HOME", (dir / "cache").string());
  // The probe asks gdalinfo for its version, so it has to exist even though the facts come from
  // ogrinfo.
  gdal.program("gdalinfo", "{}");
  std::string nine;
  // Nine layers are one more than the line names, so it ends after "l8" with "1 more".
  for (int i = 1; i <= 9; ++i)
    nine += std::string(i > 1 ? "," : "") + R"({"name":"l)" + std::to_string(i) +
            R"(","featureCount":2,"geometryFields":[{"type":"Point"}]})";
  gdal.program("ogrinfo", R"({"driverLongName":"GeoPackage","layers":[)" + nine + "]}");
  const auto file = dir / "places.gpkg";
  std::ofstream(file) << "not really";
  PreviewConfig config = default_preview_config();
  config.container = "off";

  const std::vector<std::string> lines = geodata_property_lines(file, config);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Format: GeoPackage");
  EXPECT_NE(lines[1].find("l8 (points, 2 features); 1 more"), std::string::npos) << lines[1];
  EXPECT_EQ(geodata_property_lines(file, config), lines);
  // Counts log lines that begin with "ogrinfo"; those of version checks and gdalinfo are passed
  // over.
  auto ogrinfo_runs = [&] {
    std::size_t n = 0;
    for (const std::string& call : gdal.calls()) n += call.rfind("ogrinfo", 0) == 0;
    return n;
  };
  EXPECT_EQ(ogrinfo_runs(), 1u);
  // Leaves the access time alone and sets the modification time to a moment in 2001. Size and
  // content stay the same, so the changed time alone must cause the second run.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(geodata_property_lines(file, config), lines);
  EXPECT_EQ(ogrinfo_runs(), 2u);
  // The work folder of each request is gone again.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "cache" / "quendral" / "geo"));

  // A new file has no stored answer, so the empty result comes from the setting and not from the
  // cache.
  config.tools["maps"] = "off";
  const auto other = dir / "other.gpkg";
  std::ofstream(other) << "x";
  EXPECT_TRUE(geodata_property_lines(other, config).empty());
  EXPECT_EQ(ogrinfo_runs(), 2u);
}

}  // namespace
}  // namespace quendral
