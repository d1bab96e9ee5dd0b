/*
 * Runs GDAL's command line programs and works out what kind of geodata a file holds. gdal_facts
 * picks the driver from the real path's extension, asks ogrinfo or gdalinfo through
 * ToolRunner::run, and hands the repaired text to the JSON readers. The runner builds either a
 * host command or a container command, then both take the same timed run. A request's runs draw on
 * one shared deadline, so each starts with only the time the earlier ones left.
 */
#include "core/data/gdal_facts.h"

#include <unistd.h>

#include <atomic>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/tools/container_run.h"

namespace quendral {

// GDAL_PAM_ENABLED stops the ".aux.xml" files GDAL would put beside a raster, and PROJ_NETWORK
// stops PROJ from fetching grids; the other two narrow what GDAL's own HTTP access can open and
// how long it waits.
std::vector<std::pair<std::string, std::string>> gdal_environment() {
  return {{"GDAL_PAM_ENABLED", "NO"},
          {"PROJ_NETWORK", "OFF"},
          {"CPL_VSIL_CURL_ALLOWED_EXTENSIONS", "none"},
          {"GDAL_HTTP_TIMEOUT", "1"}};
}

Result<std::vector<std::uint8_t>> ToolRunner::run(const std::string& program, std::vector<std::string> args) const {
  std::optional<std::chrono::duration<double>> left;
  if (deadline) {
    const auto now = std::chrono::steady_clock::now();
    left = *deadline > now ? std::chrono::duration<double>(*deadline - now) : std::chrono::duration<double>(0);
    // With no time left the program is not started at all. The message quotes the whole timeout,
    // not the remainder, which would be 0 here.
    if (left->count() <= 0)
      return Error::message("convert.timed_out",
                            {{"seconds", std::to_string(timeout ? timeout->count() : 0)}});
  }
  ProcessCommand command;
  std::optional<RunningContainer> container;
  if (std::holds_alternative<InstalledPlacement>(placement)) {
    const std::optional<std::filesystem::path> found = find_program(program);
    if (!found) return Error::message("convert.not_installed", {{"program", program}});
    command = low_priority_command(found->string());
    for (std::string& a : args) command.arg(std::move(a));
    for (const auto& [name, value] : environment) command.set_env(name, value);
  } else {
    const ContainerPlacement& c = std::get<ContainerPlacement>(placement);
    const std::string name = container_name_for("media");
    // A folder always appears at "/src", while a single file appears at the path its mount names;
    // the input path in `args` has to match.
    if (const FolderMount* folder = std::get_if<FolderMount>(&mount))
      command = container_run_command(c.runtime.name, c.runtime.path, name, folder->folder, "/src", output_folder);
    else {
      const FileMount& file = std::get<FileMount>(mount);
      command = container_run_command(c.runtime.name, c.runtime.path, name, file.host, file.inside, output_folder);
    }
    // The variables go in as "-e" options because the runtime's own environment does not reach the
    // program inside. They and the entrypoint must precede the image: whatever follows the image
    // name is passed to the program.
    for (const auto& [variable, value] : environment) command.arg("-e").arg(variable + "=" + value);
    command.arg("--entrypoint").arg(program).arg(c.image);
    for (std::string& a : args) command.arg(std::move(a));
    container = RunningContainer{c.runtime.path, name};
  }
  return run_tool_with_timeout(std::move(command), container, stop, left, std::nullopt, progress, kToolStdoutLimit);
}

Result<std::vector<std::uint8_t>> run_tool_program(const ToolRunner& runner, std::string_view program,
                                                   const std::vector<std::string_view>& args) {
  return runner.run(std::string(program), std::vector<std::string>(args.begin(), args.end()));
}

std::optional<std::string_view> gdal_driver_for_extension(const std::string& path) {
  const std::string ext = file_extension_lowercase(path);
  if (ext == "gpkg") return "GPKG";
  if (ext == "shp") return "ESRI Shapefile";
  if (ext == "geojson") return "GeoJSON";
  if (ext == "kml") return "KML";
  if (ext == "gpx") return "GPX";
  if (ext == "tif" || ext == "tiff") return "GTiff";
  return std::nullopt;
}

// The driver is forced with "-if", so GDAL does not try its other drivers on the content.
Result<GdalFacts> gdal_facts(const ToolRunner& runner, const std::string& input, const std::string& real_path) {
  const std::optional<std::string_view> driver = gdal_driver_for_extension(real_path);
  if (!driver) return Error::message("geo.not_geodata");
  if (*driver != "GTiff") {
    Result<std::vector<std::uint8_t>> out =
        run_tool_program(runner, "ogrinfo", {"-json", "-ro", "-so", "-al", "-if", *driver, input});
    if (!out) return std::move(out).error();
    // The JSON parser rejects invalid UTF-8, so one badly encoded layer or field name would
    // otherwise make the whole answer unreadable.
    const std::string text = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(out->data()), out->size()));
    Result<GdalVector> vector = vector_facts_from_json(text);
    if (!vector) return std::move(vector).error();
    bool any_geometry = false;
    for (const GdalLayer& layer : vector->layers) any_geometry = any_geometry || layer.has_geometry_field;
    // A GeoPackage can hold tiles instead of shapes. When no layer has a geometry field, it falls
    // through to gdalinfo, whose answer or error then counts; other vector formats return here
    // even without geometry.
    if (*driver != "GPKG" || any_geometry) return GdalFacts(std::move(vector).value());
  }
  Result<std::vector<std::uint8_t>> out = run_tool_program(runner, "gdalinfo", {"-json", "-if", *driver, input});
  if (!out) return std::move(out).error();
  const std::string text = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(out->data()), out->size()));
  Result<GdalRaster> raster = raster_facts_from_json(text);
  if (!raster) return std::move(raster).error();
  return GdalFacts(std::move(raster).value());
}

// A whole UTF-8 sequence becomes one underscore, so "Straße 1" gives "Stra_e_1" and not two
// underscores for the two bytes of "ß".
std::string ascii_alnum_name(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
      ++at;
      continue;
    }
    const Utf8Sequence seq = decode_utf8_at(text, at);
    // A sequence length of 0 still advances one byte, or the loop would never end.
    at += seq.length == 0 ? 1 : seq.length;
    out += '_';
  }
  return out;
}

void remove_temp_file(const std::filesystem::path& path) {
  // An empty path stands for no file.
  if (!path.empty()) (void)::unlink(path.c_str());
}

}  // namespace quendral
