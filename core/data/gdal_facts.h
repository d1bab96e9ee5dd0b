#pragma once
// What the GDAL programs say of a geodata file: ogrinfo's layers for vector
// data, gdalinfo's size, bands and footprint for rasters (and for a
// GeoPackage that holds only pictures). The programs run through a
// ToolRunner, installed or in their container image, with an environment
// that keeps GDAL off the network and from writing side files.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/data/gdal_answers.h"
#include "core/tools/timed_tool_run.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

// Where a runner's program runs.
struct InstalledPlacement {};
struct ContainerPlacement {
  ContainerRuntime runtime;
  std::string image;
};
// What a container sees of the input: its folder at "/src", or one file.
struct FolderMount {
  std::filesystem::path folder;
};
struct FileMount {
  std::filesystem::path host;
  std::string inside;
};

// One request's runs of outside programs; every run shares its deadline.
struct ToolRunner {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::optional<std::chrono::seconds> timeout;  // quoted when the deadline passes
  std::variant<InstalledPlacement, ContainerPlacement> placement;
  std::variant<FolderMount, FileMount> mount;
  std::optional<std::filesystem::path> output_folder;
  std::vector<std::pair<std::string, std::string>> environment;
  StopFlag stop;
  ToolEventSink progress = [](const ToolEvent&) {};

  // Runs `program` (a bare name) with `args`, one by one and without a
  // shell; its standard output (at most 4 MiB) or the error to show.
  Result<std::vector<std::uint8_t>> run(const std::string& program, std::vector<std::string> args) const;
};

Result<std::vector<std::uint8_t>> run_tool_program(const ToolRunner& runner, std::string_view program,
                                                   const std::vector<std::string_view>& args);

// The variables every GDAL run gets: no side files, no network.
std::vector<std::pair<std::string, std::string>> gdal_environment();

// "GPKG", "ESRI Shapefile", "GeoJSON", "KML", "GPX", "GTiff" by the file's
// extension; none for any other.
std::optional<std::string_view> gdal_driver_for_extension(const std::string& path);

// Asks GDAL about the file: `input` is the path the program is given (the
// host path, or the path inside the container), `real_path` decides the
// driver by its extension.
Result<GdalFacts> gdal_facts(const ToolRunner& runner, const std::string& input, const std::string& real_path);

// ASCII letters and digits kept, every other character one "_".
std::string ascii_alnum_name(std::string_view text);

// Removes a temporary output file if it is there; failures are ignored.
void remove_temp_file(const std::filesystem::path& path);

}  // namespace quendral
