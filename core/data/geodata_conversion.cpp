/*
 * Converts geodata by running GDAL's programs, or draws it as an SVG map. convert_geodata sends a
 * map request to draw_geodata_map; otherwise it asks gdal_facts whether the file holds shapes or a
 * raster and builds the matching ogr2ogr or gdal_translate command. The programs are given
 * context.input and context.out_folder, while this process reads and writes the same output
 * through context.work_folder, so the two kinds of path must not be mixed. Merged collections and
 * maps are assembled here from intermediate files the programs leave in that folder.
 */
#include "core/data/geodata_conversion.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/data/converter_text.h"
#include "core/data/gpx_reader.h"
#include "core/data/png_writer.h"
#include "core/data/svg_map.h"
#include "core/fs/file_kinds.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// Standard output is dropped: these programs deliver through the file they write, so only success
// or the error matters.
Status run_gdal(const ToolContext& context, const std::string& program, std::vector<std::string> args) {
  Result<std::vector<std::uint8_t>> ran = context.runner.run(program, std::move(args));
  if (!ran) return std::move(ran).error();
  return {};
}

// Decides whether shapes_to keeps a layer's name. An empty name counts as plain.
bool plain_layer_name(const std::string& name) {
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_'))
      return false;
  return true;
}

// The name a layer gets where its own would trouble the target.
std::string new_layer_name(const std::string& name) {
  std::string out = ascii_alnum_name(name);
  // Underscores at both ends are cut: "Straße 1!" becomes "Stra_e_1_" and then "Stra_e_1". A name
  // with no ASCII letter or digit leaves nothing, hence the fixed fallback.
  const std::size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "layer";
  return out.substr(first, out.find_last_not_of('_') - first + 1);
}

// convert_geodata lets only the GeoPackage, COG and PNG targets through to here, so the last
// branch below means PNG.
Status raster_to(const ToolContext& context, const std::string& driver, GeoTarget target, const std::string& out) {
  std::vector<std::string> args{"-q", "-if", driver, "-of"};
  args.emplace_back(target == GeoTarget::Gpkg ? "GPKG" : target == GeoTarget::Cog ? "COG" : "PNG");
  if (target == GeoTarget::Cog) args.insert(args.end(), {"-co", "COMPRESS=DEFLATE"});
  // gdal_translate takes the source before the destination, the reverse of ogr2ogr.
  args.insert(args.end(), {context.input, out});
  return run_gdal(context, "gdal_translate", std::move(args));
}

// GPX is the fallback of the choice below, because convert_geodata has already handled GeoJSON and
// refused the raster targets.
Status shapes_to(const ToolContext& context, const std::string& driver, const GdalVector& vector, GeoTarget target,
                 const std::string& out) {
  std::vector<std::string> args{"-f"};
  args.emplace_back(target == GeoTarget::Gpkg  ? "GPKG"
                    : target == GeoTarget::Shp ? "ESRI Shapefile"
                    : target == GeoTarget::Kml ? "KML"
                                               : "GPX");
  args.insert(args.end(), {"-if", driver});
  // "-nln" gives one name to whatever is written, so it is used only with a single layer; several
  // layers would all end up under the same name.
  if (vector.layers.size() == 1 && !plain_layer_name(vector.layers[0].name))
    args.insert(args.end(), {"-nln", new_layer_name(vector.layers[0].name)});
  // KML and GPX hold longitudes and latitudes in WGS 84, so other coordinates have to be
  // reprojected.
  if (target == GeoTarget::Kml || target == GeoTarget::Gpx) args.insert(args.end(), {"-t_srs", "EPSG:4326"});
  // Lets attributes that GPX has no element for be written as extensions.
  if (target == GeoTarget::Gpx) args.insert(args.end(), {"-dsco", "GPX_USE_EXTENSIONS=YES"});
  args.insert(args.end(), {out, context.input});
  return run_gdal(context, "ogr2ogr", std::move(args));
}

// Several layers of features: each converted alone, then one collection of
// them all, each feature tagged with its layer's name.
Status merged_geojson(const ToolContext& context, const std::string& driver, const std::vector<const GdalLayer*>& layers,
                      const std::string& out_name) {
  nlohmann::json features = nlohmann::json::array();
  int n = 0;
  for (const GdalLayer* layer : layers) {
    // ogr2ogr would take a name that begins with "-" for an option, so such a layer is left out.
    if (!layer->name.empty() && layer->name.front() == '-') continue;
    // Numbered rather than named after the layer, so no layer name can clash with another or shape
    // a path.
    const std::string part = "part" + std::to_string(n++) + ".geojson";
    // RFC7946 puts every part into WGS 84 longitudes and latitudes, which is what allows layers
    // with different coordinate systems to share one collection.
    if (Status ran = run_gdal(context, "ogr2ogr",
                              {"-f", "GeoJSON", "-if", driver, "-lco", "RFC7946=YES", context.out_folder + "/" + part,
                               context.input, layer->name});
        !ran)
      return ran;
    Result<std::string> text = read_converter_text(context.work_folder / part);
    if (!text) return std::move(text).error();
    nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) return Error::message("geo.unreadable");
    // A part without a feature array adds nothing, whereas one that is not JSON at all fails the
    // conversion.
    if (!document.is_object() || !document.contains("features") || !document["features"].is_array()) continue;
    for (nlohmann::json& feature : document["features"]) {
      // A null feature is kept as an empty object and still gets its layer tag; any other value
      // that is no object is dropped.
      if (feature.is_null()) feature = nlohmann::json::object();
      if (!feature.is_object()) continue;
      // Indexing creates a missing member as null, so absent and null properties are both turned
      // into an object here.
      nlohmann::json& properties = feature["properties"];
      if (properties.is_null()) properties = nlohmann::json::object();
      // Replaces an attribute of the feature's own that is already called "layer".
      if (properties.is_object()) properties["layer"] = layer->name;
      features.push_back(std::move(feature));
    }
  }
  nlohmann::json collection = nlohmann::json::object();
  collection["type"] = "FeatureCollection";
  collection["features"] = std::move(features);
  return write_new_file(context.work_folder / out_name, collection.dump());
}

Status shapes_to_geojson(const ToolContext& context, const std::string& driver, const GdalVector& vector,
                         const std::string& out, const std::string& out_name) {
  // Empty layers do not count, so a file with one filled layer among several still takes the
  // direct route below. The pointers refer into `vector`, which outlives them.
  std::vector<const GdalLayer*> candidates;
  for (const GdalLayer& layer : vector.layers)
    if (layer.feature_count > 0) candidates.push_back(&layer);
  if (candidates.size() >= 2) return merged_geojson(context, driver, candidates, out_name);
  std::vector<std::string> args{"-f", "GeoJSON", "-if", driver, "-lco", "RFC7946=YES", out, context.input};
  // A GeoJSON file holds one layer, so the one to write is named. When all are empty, the first is
  // still converted, which gives an empty collection instead of an error.
  if (!candidates.empty()) args.push_back(candidates.front()->name);
  else if (!vector.layers.empty()) args.push_back(vector.layers.front().name);
  return run_gdal(context, "ogr2ogr", std::move(args));
}

// The shortest plain decimal, without an exponent, that reads back as `t`.
std::string plain_decimal(double t) {
  // The longest fixed form of a double, a tiny one with its leading zeros, takes under 340
  // characters, so the buffer suffices and the error code needs no check. 0.00005 comes out as
  // "0.00005", not "5e-05".
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, t, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

constexpr std::size_t kMapLayers = 8;
// Must agree with the "-limit" text given to ogr2ogr in vector_map.
constexpr std::size_t kMapFeatures = 50000;

// Up to eight layers that have shapes, each drawn from the GeoJSON ogr2ogr
// writes of it (in longitudes and latitudes when it has a coordinate system).
Result<std::string> vector_map(const ToolContext& context, const std::string& driver, const GdalVector& vector) {
  std::vector<MapLayer> layers;
  for (const GdalLayer& layer : vector.layers) {
    // Counts layers drawn, not layers seen, so skipped ones do not use up the allowance.
    if (layers.size() == kMapLayers) break;
    if (!layer.has_geometry_field || (!layer.name.empty() && layer.name.front() == '-')) continue;
    // Each round that gets this far either adds a layer or returns, so the count gives a fresh
    // file name every time.
    const std::string file = "layer" + std::to_string(layers.size()) + ".geojson";
    std::vector<std::string> args{"-f", "GeoJSON"};
    if (!driver.empty()) args.insert(args.end(), {"-if", driver});
    args.insert(args.end(), {"-lco", "COORDINATE_PRECISION=7", "-limit", "50000"});
    if (layer.crs) args.insert(args.end(), {"-t_srs", "EPSG:4326"});
    if (layer.extent) {
      const auto& [min_x, min_y, max_x, max_y] = *layer.extent;
      // Half of 1/1024 of the longer side, about half a pixel on a map 1024 pixels wide, so the
      // loss of detail hardly shows. An extent of 2048 by 1000 gives 2048 / 1024 * 0.5 = 1, in the
      // extent's own units.
      const double t = std::max(max_x - min_x, max_y - min_y) * 0.0009765625 * 0.5;
      // A single point has an extent of zero size, and huge bounds can overflow to infinity;
      // neither gives a usable tolerance, so the shapes then stay as they are.
      if (std::isfinite(t) && t > 0) args.insert(args.end(), {"-simplify", plain_decimal(t)});
    }
    args.insert(args.end(), {context.out_folder + "/" + file, context.input, layer.name});
    if (Status ran = run_gdal(context, "ogr2ogr", std::move(args)); !ran) return std::move(ran).error();
    Result<std::string> text = read_converter_text(context.work_folder / file);
    if (!text) return std::move(text).error();
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("features") ||
        !document["features"].is_array())
      return Error::message("geo.unreadable");
    // Mirrors the "-t_srs" choice above: without a coordinate system the numbers were not
    // reprojected and must not be taken for degrees.
    MapLayer drawn{.shapes = {}, .in_degrees = layer.crs.has_value()};
    const nlohmann::json& features = document["features"];
    for (std::size_t i = 0; i < features.size() && i < kMapFeatures; ++i) {
      const nlohmann::json& feature = features[i];
      if (!feature.is_object()) continue;
      if (const auto geometry = feature.find("geometry"); geometry != feature.end()) geojson_shapes(*geometry, drawn.shapes);
    }
    layers.push_back(std::move(drawn));
  }
  return svg_map(layers);
}

// Width and height from a PNG's signature and header chunk.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view png) {
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  // It covers the signature, the header chunk's length of 13 and its type.
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // 33 bytes are the 8 of the signature plus the full header chunk: 4 length, 4 type, 13 data and
  // 4 checksum.
  if (png.size() < 33 || png.substr(0, 16) != kSignature) return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    // Big-endian: the bytes 00 00 04 00 give 1024.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  const std::uint32_t width = be32(16), height = be32(20);
  // PNG allows neither a zero side nor one above 2^31 - 1.
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
  return std::pair{width, height};
}

// A picture rendered by gdal_translate, at most 1024 pixels on its longer
// side, set in an SVG document.
Result<std::string> raster_map(const ToolContext& context, const std::optional<std::string>& driver,
                               const GdalRaster& raster) {
  std::vector<std::string> args{"-q", "-if", driver.value_or("GTiff"), "-of", "PNG"};
  // A 0 in "-outsize" lets GDAL derive that side from the proportions: 4000 by 2000 becomes 1024
  // by 512. Smaller pictures are not enlarged.
  if (raster.width > 1024 || raster.height > 1024) {
    if (raster.width >= raster.height) args.insert(args.end(), {"-outsize", "1024", "0"});
    else args.insert(args.end(), {"-outsize", "0", "1024"});
  }
  const auto& bands = raster.bands;
  const bool all_bytes =
      std::all_of(bands.begin(), bands.end(), [](const GdalBand& band) { return band.data_type == "Byte"; });
  // Palette indexes are no colours in themselves, so they are expanded to RGBA first.
  if (bands.size() == 1 && bands[0].has_color_table) {
    args.insert(args.end(), {"-expand", "rgba"});
  } else if (bands.size() >= 3 && all_bytes) {
    // The first three byte bands are taken as red, green and blue. A fourth joins only when marked
    // as alpha, since it may just as well be infrared.
    args.insert(args.end(), {"-b", "1", "-b", "2", "-b", "3"});
    if (bands.size() >= 4 && bands[3].color_interpretation == "Alpha") args.insert(args.end(), {"-b", "4"});
  } else {
    // Everything else, such as elevations or 16-bit data, shows its first band as grey, with its
    // value range stretched to 0 to 255.
    args.insert(args.end(), {"-b", "1", "-ot", "Byte", "-scale"});
  }
  args.insert(args.end(), {context.input, context.out_folder + "/map.png"});
  if (Status ran = run_gdal(context, "gdal_translate", std::move(args)); !ran) return std::move(ran).error();
  // Read as bytes, since the UTF-8 repair of read_converter_text would damage a PNG.
  Result<std::string> png = read_converter_bytes(context.work_folder / "map.png");
  if (!png) return std::move(png).error();
  const auto size = png_size(*png);
  if (!size) return Error::message("geo.unreadable");
  return wrap_png_in_svg(*png, size->first, size->second);
}

// The tracks' segments and the routes as lines, the waypoints as points,
// read by the program itself.
Result<std::string> gpx_map(const fs::path& host_input) {
  // Opens the host path directly, so a GPX map needs neither GDAL nor a container.
  Result<GpxData> data = read_gpx(host_input.string());
  if (!data) return std::move(data).error();
  const auto line_of = [](const auto& points) {
    MapLine line;
    // Longitude comes first because it is the map's x.
    for (const auto& p : points) line.points.emplace_back(p.lon, p.lat);
    return line;
  };
  // Three fixed layers, in this order: tracks, routes, waypoints. One without content stays in the
  // list, empty.
  std::vector<MapLayer> layers(3);
  for (MapLayer& layer : layers) layer.in_degrees = true;
  for (const auto& track : data->tracks)
    for (const auto& segment : track) layers[0].shapes.emplace_back(line_of(segment));
  for (const auto& route : data->routes) layers[1].shapes.emplace_back(line_of(route));
  for (const GpxPoint& point : data->waypoints) layers[2].shapes.emplace_back(MapPoint{point.lon, point.lat});
  return svg_map(layers);
}

Status draw_geodata_map(const fs::path& host_input, const std::string& out_name, const ToolContext& context) {
  // The lambda gives every way of drawing one shared exit, so nothing is written unless an SVG
  // text was produced.
  Result<std::string> svg = [&]() -> Result<std::string> {
    if (file_extension_lowercase(host_input.native()) == "gpx") return gpx_map(host_input);
    const std::optional<std::string_view> driver = gdal_driver_for_extension(host_input.string());
    Result<GdalFacts> facts = gdal_facts(context.runner, context.input, host_input.string());
    if (!facts) return std::move(facts).error();
    if (const auto* vector = std::get_if<GdalVector>(&*facts))
      return vector_map(context, driver ? std::string(*driver) : std::string(), *vector);
    return raster_map(context, driver ? std::optional<std::string>(*driver) : std::nullopt,
                      std::get<GdalRaster>(*facts));
  }();
  if (!svg) return std::move(svg).error();
  return write_new_file(context.work_folder / out_name, *svg);
}

}  // namespace

// The host path serves only to choose the driver and to read GPX directly; the programs get
// context.input, which may be a path inside a container.
Status convert_geodata(const ConversionOp& op, const fs::path& host_input, const std::string& out_name,
                       const ToolContext& context) {
  if (op.kind == ConversionOpKind::Map) return draw_geodata_map(host_input, out_name, context);
  if (op.kind != ConversionOpKind::Geodata)
    return Error::message("tui.not_yet", {{"action", std::string(conversion_op_name(op.kind))}});
  const std::optional<std::string_view> driver_name = gdal_driver_for_extension(host_input.string());
  if (!driver_name) return Error::message("geo.not_geodata");
  const std::string driver(*driver_name);
  const std::string out = context.out_folder + "/" + out_name;
  // Asked before any conversion because the extension does not settle the kind: a GeoPackage may
  // hold shapes or pictures, and that decides which targets are possible.
  Result<GdalFacts> facts = gdal_facts(context.runner, context.input, host_input.string());
  if (!facts) return std::move(facts).error();
  const GeoTarget target = op.geo_target;
  const bool to_raster = target == GeoTarget::Cog || target == GeoTarget::Png;
  if (const auto* vector = std::get_if<GdalVector>(&*facts)) {
    if (to_raster) return Error::message("geo.needs_raster");
    if (target == GeoTarget::Geojson) return shapes_to_geojson(context, driver, *vector, out, out_name);
    return shapes_to(context, driver, *vector, target, out);
  }
  // A raster can become a COG, a PNG or a GeoPackage; the remaining targets hold only shapes.
  if (!to_raster && target != GeoTarget::Gpkg) return Error::message("geo.needs_vector");
  return raster_to(context, driver, target, out);
}

}  // namespace quendral
