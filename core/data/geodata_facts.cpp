/*
 * Gathers the property rows of geodata files. geodata_fact_rows sends a GPX file to the program's
 * own reader and other geodata to gdal_rows, which looks in a process-wide cache before it runs
 * GDAL in a temporary work folder. The cache's mutex is held for the lookup and again for the
 * insert, but not in between, so a slow run doesn't block other callers. A failure on either path
 * ends as an empty list, so callers can't tell it from a file with nothing to say.
 * add_geodata_facts merges the result into rows that the caller already has.
 */
#include "core/data/geodata_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>

#include "core/base/clock_text.h"
#include "core/config/preview_config.h"
#include "core/data/converter_probe.h"
#include "core/data/converter_run.h"
#include "core/data/gdal_facts.h"
#include "core/data/geodata_lines.h"
#include "core/data/gpx_reader.h"
#include "core/fs/cache_work_dir.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/plural.h"
#include "core/platform/dates_labels.h"
#include "core/tools/container_images.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCachedFiles = 64;
// Bounds the GDAL run alone: the deadline is set after the probe and the image check, so their
// time doesn't count against it.
constexpr std::chrono::seconds kGdalTime{20};
constexpr double kRadiansPerDegree = 0.017453292519943295;
// In metres, twice the mean radius of 6371008.8, because the haversine formula multiplies the
// arcsine by 2r.
constexpr double kEarthDiameter = 12742017.6;

// The path is kept as the caller spelled it, so a relative and an absolute path to one file make
// two entries.
struct CachedFacts {
  fs::path path;
  std::uint64_t size = 0;
  // Seconds and nanoseconds, so two writes within one second can still be told apart.
  std::optional<std::pair<std::int64_t, std::uint32_t>> modified;
  GdalFacts facts;
};

struct FactsCache {
  std::mutex lock;
  std::deque<CachedFacts> entries;
};

FactsCache& geodata_facts_cache() {
  static FactsCache cache;
  return cache;
}

// Removes the work folder on every way out.
struct WorkFolder {
  // Whoever holds this struct owns the folder; a copy would delete it a second time, perhaps while
  // still in use.
  fs::path path;
  ~WorkFolder() {
    // The overload with an error code keeps remove_all from throwing filesystem errors out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The cheap refusals come first: the setting, the probe and the cache are all asked before a work
// folder is made.
std::vector<FactRow> gdal_rows(const PreviewConfig& config, const std::string& path) {
  if (preview_tool_mode(config, "gdal") == "off") return {};
  const ConverterChoice choice = probe_conversion_tool(config, ConvertTool::Gdal);
  if (std::holds_alternative<UnavailableTool>(choice.how)) return {};
  const ContainerTool* container = std::get_if<ContainerTool>(&choice.how);
  // With no size known for the image the call ends here, before ensure_tool_image is reached.
  if (container && !container_image_size(container->runtime.path, container->image)) return {};

  struct stat st {};
  // Size and time are read before GDAL runs. If the file changes during the run, the entry is
  // stored under the old values and the next lookup misses it.
  if (::stat(path.c_str(), &st) != 0) return {};
  const fs::path key_path(path);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::optional<std::pair<std::int64_t, std::uint32_t>> modified{
      {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)}};
  FactsCache& cache = geodata_facts_cache();
  {
    // The cache holds facts and not finished rows, so a hit builds its texts anew. The block ends
    // the lock's scope before GDAL starts.
    std::lock_guard hold(cache.lock);
    for (const CachedFacts& entry : cache.entries)
      if (entry.path == key_path && entry.size == size && entry.modified == modified)
        return geodata_fact_lines(entry.facts);
  }

  Result<fs::path> made = new_cache_work_dir("geo");
  if (!made) return {};
  // Declared ahead of the runner, so it is destroyed after it and the folder outlives the run.
  const WorkFolder work{*made};
  const StopFlag stop;
  const std::optional<ToolImage> image =
      container ? std::optional<ToolImage>(ToolImage{container->runtime.path, container->image}) : std::nullopt;
  if (ensure_tool_image(image, stop, [](const ToolEvent&) {})) return {};

  std::error_code failed;
  const fs::path absolute = fs::absolute(key_path, failed);
  if (failed || !absolute.has_parent_path() || !absolute.has_filename()) return {};
  // A container that sees the whole folder finds the file under its own bytes.
  const std::string file_name = absolute.filename().native();

  ToolRunner runner;
  runner.deadline = std::chrono::steady_clock::now() + kGdalTime;
  runner.timeout = kGdalTime;
  runner.output_folder = work.path;
  runner.environment = gdal_environment();
  runner.stop = stop;
  std::string input;
  if (container) {
    runner.placement = ContainerPlacement{container->runtime, container->image};
    const std::string ext = file_extension_lowercase(path);
    // A shapefile needs its .shx and .dbf neighbours under the same base name, so the whole folder
    // is mounted and the name is kept: /data/roads.shp becomes /src/roads.shp. Other files are
    // mounted alone, under the name container_file_name gives.
    if (ext == "shp" || ext == "scad" || ext == "kicad_sch" || ext == "kicad_pcb") {
      runner.mount = FolderMount{absolute.parent_path()};
      input = "/src/" + file_name;
    } else {
      input = "/src/" + container_file_name(file_name);
      runner.mount = FileMount{absolute, input};
    }
  } else {
    runner.placement = InstalledPlacement{};
    runner.mount = FileMount{absolute, absolute.string()};
    input = absolute.string();
  }
  Result<GdalFacts> facts = gdal_facts(runner, input, path);
  if (!facts) return {};

  std::lock_guard hold(cache.lock);
  // Evicts in order of insertion: a hit doesn't move an entry, so the 65th file pushes out the one
  // stored first.
  if (cache.entries.size() >= kCachedFiles) cache.entries.pop_front();
  cache.entries.push_back({key_path, size, modified, *facts});
  return geodata_fact_lines(*facts);
}

// Starting at 1 pairs each point with the one before it and makes a route of no points or one
// point 0 metres long.
double route_metres(const std::vector<GpxPoint>& points) {
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    total += great_circle_metres(points[i - 1].lon, points[i - 1].lat, points[i].lon, points[i].lat);
  return total;
}

}  // namespace

// Haversine formula. One degree of latitude on a meridian gives h = sin²(0.5°), hence about
// 111,195 m. Longitudes -179 and 179 need no special case, as sin²(179°) equals sin²(1°) and
// yields the short way round.
double great_circle_metres(double lon1, double lat1, double lon2, double lat2) {
  const double p1 = lat1 * kRadiansPerDegree, p2 = lat2 * kRadiansPerDegree;
  const double dp = (lat2 - lat1) * kRadiansPerDegree, dl = (lon2 - lon1) * kRadiansPerDegree;
  const double h = std::pow(std::sin(dp / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
  // Rounding can lift the root just above 1 for opposite points, where asin would return NaN; min
  // prevents that.
  return kEarthDiameter * std::asin(std::min(1.0, std::sqrt(h)));
}

std::vector<FactRow> gpx_fact_rows(const GpxData& data) {
  std::vector<FactRow> rows;
  // Added whatever the data holds, so a GPX file without points still yields one row.
  rows.push_back({Message("facts.format"), Message::as_is("GPX")});
  if (!data.tracks.empty()) {
    double length = 0;
    std::optional<std::int64_t> earliest, latest;
    for (const auto& track : data.tracks)
      for (const auto& segment : track) {
        // Lengths are summed inside a segment only; the gap between the end of one segment and the
        // start of the next adds nothing.
        for (std::size_t i = 0; i < segment.size(); ++i) {
          if (i > 0)
            length += great_circle_metres(segment[i - 1].lon, segment[i - 1].lat, segment[i].lon, segment[i].lat);
          if (const auto& t = segment[i].time) {
            // Minimum and maximum over all tracks, so points needn't be in time order, and the
            // duration includes pauses between segments.
            earliest = earliest ? std::min(*earliest, *t) : *t;
            latest = latest ? std::max(*latest, *t) : *t;
          }
        }
      }
    rows.push_back({Message("geo.tracks"), Message::as_is(localized_count(data.tracks.size()))});
    rows.push_back({Message("geo.track_length"), distance_text(length)});
    // Both ends are set by the same timed point, so testing one covers the other.
    if (earliest) {
      // Times before 1970 are negative and would wrap in the unsigned cast, so they are held at 0.
      rows.push_back({Message("geo.started"),
                      Message::as_is(format_date_time_minutes(*earliest > 0 ? static_cast<std::uint64_t>(*earliest) : 0))});
      const std::int64_t took = *latest - *earliest;
      rows.push_back({Message("geo.took"),
                      Message::as_is(localize_digits(clock_text(took > 0 ? static_cast<std::uint64_t>(took) : 0)))});
    }
  }
  if (!data.routes.empty()) {
    double length = 0;
    for (const auto& route : data.routes) length += route_metres(route);
    rows.push_back({Message("geo.routes"), Message::as_is(localized_count(data.routes.size()))});
    rows.push_back({Message("geo.route_length"), distance_text(length)});
  }
  if (!data.waypoints.empty())
    rows.push_back({Message("geo.waypoints"), Message::as_is(localized_count(data.waypoints.size()))});
  return rows;
}

std::vector<FactRow> geodata_fact_rows(const PreviewConfig& config, const std::string& path) {
  if (!is_vector_geodata(path) && !is_geotiff(path)) return {};
  if (file_extension_lowercase(path) == "gpx") {
    Result<GpxData> data = read_gpx(path);
    // A GPX file that can't be read gives no rows; it isn't passed on to GDAL.
    if (!data) return {};
    return gpx_fact_rows(*data);
  }
  return gdal_rows(config, path);
}

void add_geodata_facts(std::optional<std::vector<FactRow>>& rows, const PreviewConfig& config, const std::string& path) {
  std::vector<FactRow> geodata = geodata_fact_rows(config, path);
  // Returning before emplace leaves absent rows absent when there is nothing to add.
  if (geodata.empty()) return;
  if (!rows) rows.emplace();
  for (FactRow& row : geodata) {
    // The search covers rows appended in this loop too, so of several new rows with one label the
    // first stays. A "facts.format" row already there wins over GDAL's.
    const bool known = std::any_of(rows->begin(), rows->end(), [&](const FactRow& r) { return r.label == row.label; });
    if (!known) rows->push_back(std::move(row));
  }
}

}  // namespace quendral
