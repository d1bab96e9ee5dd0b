#include "core/data/geodata_conversion.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>

#include "core/data/converter_text.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

Status run_gdal(const ToolContext& context, const std::string& program, std::vector<std::string> args) {
  Result<std::vector<std::uint8_t>> ran = context.runner.run(program, std::move(args));
  if (!ran) return std::move(ran).error();
  return {};
}

bool plain_layer_name(const std::string& name) {
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_'))
      return false;
  return true;
}

// The name a layer gets where its own would trouble the target.
std::string new_layer_name(const std::string& name) {
  std::string out = ascii_alnum_name(name);
  const std::size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "layer";
  return out.substr(first, out.find_last_not_of('_') - first + 1);
}

Status raster_to(const ToolContext& context, const std::string& driver, GeoTarget target, const std::string& out) {
  std::vector<std::string> args{"-q", "-if", driver, "-of"};
  args.emplace_back(target == GeoTarget::Gpkg ? "GPKG" : target == GeoTarget::Cog ? "COG" : "PNG");
  if (target == GeoTarget::Cog) args.insert(args.end(), {"-co", "COMPRESS=DEFLATE"});
  args.insert(args.end(), {context.input, out});
  return run_gdal(context, "gdal_translate", std::move(args));
}

Status shapes_to(const ToolContext& context, const std::string& driver, const GdalVector& vector, GeoTarget target,
                 const std::string& out) {
  std::vector<std::string> args{"-f"};
  args.emplace_back(target == GeoTarget::Gpkg  ? "GPKG"
                    : target == GeoTarget::Shp ? "ESRI Shapefile"
                    : target == GeoTarget::Kml ? "KML"
                                               : "GPX");
  args.insert(args.end(), {"-if", driver});
  if (vector.layers.size() == 1 && !plain_layer_name(vector.layers[0].name))
    args.insert(args.end(), {"-nln", new_layer_name(vector.layers[0].name)});
  if (target == GeoTarget::Kml || target == GeoTarget::Gpx) args.insert(args.end(), {"-t_srs", "EPSG:4326"});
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
    if (!layer->name.empty() && layer->name.front() == '-') continue;
    const std::string part = "part" + std::to_string(n++) + ".geojson";
    if (Status ran = run_gdal(context, "ogr2ogr",
                              {"-f", "GeoJSON", "-if", driver, "-lco", "RFC7946=YES", context.out_folder + "/" + part,
                               context.input, layer->name});
        !ran)
      return ran;
    Result<std::string> text = read_converter_text(context.work_folder / part);
    if (!text) return std::move(text).error();
    nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) return Error::message("geo.unreadable");
    if (!document.is_object() || !document.contains("features") || !document["features"].is_array()) continue;
    for (nlohmann::json& feature : document["features"]) {
      if (feature.is_null()) feature = nlohmann::json::object();
      if (!feature.is_object()) continue;
      nlohmann::json& properties = feature["properties"];
      if (properties.is_null()) properties = nlohmann::json::object();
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
  std::vector<const GdalLayer*> candidates;
  for (const GdalLayer& layer : vector.layers)
    if (layer.feature_count > 0) candidates.push_back(&layer);
  if (candidates.size() >= 2) return merged_geojson(context, driver, candidates, out_name);
  std::vector<std::string> args{"-f", "GeoJSON", "-if", driver, "-lco", "RFC7946=YES", out, context.input};
  if (!candidates.empty()) args.push_back(candidates.front()->name);
  else if (!vector.layers.empty()) args.push_back(vector.layers.front().name);
  return run_gdal(context, "ogr2ogr", std::move(args));
}

}  // namespace

Status convert_geodata(const ConversionOp& op, const fs::path& host_input, const std::string& out_name,
                       const ToolContext& context) {
  if (op.kind != ConversionOpKind::Geodata)
    return Error::message("tui.not_yet", {{"action", std::string(conversion_op_name(op.kind))}});
  const std::optional<std::string_view> driver_name = gdal_driver_for_extension(host_input.string());
  if (!driver_name) return Error::message("geo.not_geodata");
  const std::string driver(*driver_name);
  const std::string out = context.out_folder + "/" + out_name;
  Result<GdalFacts> facts = gdal_facts(context.runner, context.input, host_input.string());
  if (!facts) return std::move(facts).error();
  const GeoTarget target = op.geo_target;
  const bool to_raster = target == GeoTarget::Cog || target == GeoTarget::Png;
  if (const auto* vector = std::get_if<GdalVector>(&*facts)) {
    if (to_raster) return Error::message("geo.needs_raster");
    if (target == GeoTarget::Geojson) return shapes_to_geojson(context, driver, *vector, out, out_name);
    return shapes_to(context, driver, *vector, target, out);
  }
  if (!to_raster && target != GeoTarget::Gpkg) return Error::message("geo.needs_vector");
  return raster_to(context, driver, target, out);
}

}  // namespace quendral
