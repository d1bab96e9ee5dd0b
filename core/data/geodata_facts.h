#pragma once
// The geodata lines of a file's properties: a GPX file read by the program
// (its tracks, routes and waypoints, lengths, start and duration), any
// other geodata as GDAL describes it. GDAL's answers for the last 64 files
// are kept by path, size and modification time, so an unchanged file asks
// no program twice; no lock is held while GDAL runs, and no image is pulled.

#include <optional>
#include <string>
#include <vector>

#include "core/places/fact_row.h"

namespace quendral {

struct GpxData;
struct PreviewConfig;

// The lines of `path` when it is vector geodata or a GeoTIFF; empty when
// nothing can be learned.
std::vector<FactRow> geodata_fact_rows(const PreviewConfig& config, const std::string& path);

// The lines of a GPX file's data, in display order.
std::vector<FactRow> gpx_fact_rows(const GpxData& data);

// Great-circle distance in metres between two points given in degrees.
double great_circle_metres(double lon1, double lat1, double lon2, double lat2);

// Appends the geodata lines of `path` to `rows` (made when absent), each
// unless a line of the same label is there already.
void add_geodata_facts(std::optional<std::vector<FactRow>>& rows, const PreviewConfig& config, const std::string& path);

}  // namespace quendral
