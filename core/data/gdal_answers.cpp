/*
 * Turns the JSON text of ogrinfo and gdalinfo into plain structs. Both entry points parse through
 * parse_answer, then pick members with small helpers that give null, empty text or nullopt for a
 * missing or mistyped value, so odd input does not throw. Only the members an entry point checks
 * itself can fail the whole answer. Coordinate systems from either program pass through
 * crs_from_wkt.
 */
#include "core/data/gdal_answers.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/trim.h"

namespace quendral {

namespace {

using json = nlohmann::json;

constexpr int kJsonDepthLimit = 128;

// One JSON document of the whole text; none when it is not one or nests
// deeper than the limit.
std::optional<json> parse_answer(std::string_view text) {
  // Returning false from the callback only discards values while parsing goes on, so this flag is
  // what tells a too deep document from a sound one.
  bool too_deep = false;
  json parsed = json::parse(
      text.begin(), text.end(),
      [&](int depth, json::parse_event_t, json&) {
        if (depth > kJsonDepthLimit) too_deep = true;
        return !too_deep;
      },
      false);
  if (too_deep || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The pointer leads into `object`, so it must not outlive the parsed document. Null covers both a
// missing name and a holder that is no object, which lets lookups be chained.
const json* member(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto at = object.find(name);
  return at == object.end() ? nullptr : &*at;
}

std::string text_member(const json& object, std::string_view name) {
  const json* value = member(object, name);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<CrsInfo> crs_member(const json& holder) {
  const json* system = member(holder, "coordinateSystem");
  const json* wkt = system ? member(*system, "wkt") : nullptr;
  if (!wkt || !wkt->is_string()) return std::nullopt;
  return crs_from_wkt(wkt->get_ref<const std::string&>());
}

// A JSON integer that is not negative.
std::optional<std::uint64_t> count_of(const json& value) {
  // The parser stores integers without a minus sign as unsigned, so 7 leaves here, -7 falls
  // through to none, and 7.0 is a float and also gives none.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

// An element that is no object still yields a blank layer, so the list keeps one entry for each
// element of the answer.
GdalLayer layer_of(const json& element) {
  GdalLayer layer;
  if (!element.is_object()) return layer;
  const json* fields = member(element, "geometryFields");
  // Only the first geometry field describes the layer; further ones are ignored.
  const json* g = fields && fields->is_array() && !fields->empty() ? &(*fields)[0] : nullptr;
  if (g) {
    if (const json* extent = member(*g, "extent"); extent && extent->is_array()) {
      std::vector<double> numbers;
      for (const json& n : *extent)
        if (n.is_number()) numbers.push_back(n.get<double>());
      // Entries that are not numbers were dropped above; unless exactly four remain, the extent
      // stays unset.
      if (numbers.size() == 4) layer.extent = std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    layer.geometry_type = text_member(*g, "type");
    layer.crs = crs_member(*g);
    // gdal_facts relies on this flag to tell a GeoPackage with shapes from one that may hold only
    // pictures.
    layer.has_geometry_field = g->is_object();
  }
  layer.name = text_member(element, "name");
  if (const json* count = member(element, "featureCount"))
    if (std::optional<std::uint64_t> n = count_of(*count)) layer.feature_count = *n;
  return layer;
}

// West, south, east, north of the footprint's outer ring.
std::optional<std::array<double, 4>> footprint_extent(const json& document) {
  const json* footprint = member(document, "wgs84Extent");
  const json* coordinates = footprint ? member(*footprint, "coordinates") : nullptr;
  if (!coordinates || !coordinates->is_array() || coordinates->empty() || !(*coordinates)[0].is_array())
    return std::nullopt;
  std::optional<std::array<double, 4>> box;
  for (const json& point : (*coordinates)[0]) {
    // A malformed point is passed over without spoiling the rest of the ring.
    if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number()) continue;
    const double x = point[0].get<double>(), y = point[1].get<double>();
    // The first usable point seeds both corners, so no artificial start value can leak into the
    // box: (10, 50) then (12, 48) goes from 10, 50, 10, 50 to 10, 48, 12, 50.
    if (!box) {
      box = std::array<double, 4>{x, y, x, y};
      continue;
    }
    auto& b = *box;
    if (x < b[0] || std::isnan(b[0])) b[0] = x;
    if (y < b[1] || std::isnan(b[1])) b[1] = y;
    if (x > b[2] || std::isnan(b[2])) b[2] = x;
    if (y > b[3] || std::isnan(b[3])) b[3] = y;
  }
  return box;
}

Error unreadable() { return Error::message("geo.unreadable"); }

}  // namespace

// Only the "layers" array is required; an empty one gives facts without layers, not an error.
Result<GdalVector> vector_facts_from_json(std::string_view text) {
  std::optional<json> document = parse_answer(text);
  if (!document) return unreadable();
  const json* layers = member(*document, "layers");
  if (!layers || !layers->is_array()) return unreadable();
  GdalVector facts;
  for (const json& element : *layers) facts.layers.push_back(layer_of(element));
  facts.driver_long_name = text_member(*document, "driverLongName");
  return facts;
}

Result<GdalRaster> raster_facts_from_json(std::string_view text) {
  std::optional<json> parsed = parse_answer(text);
  if (!parsed) return unreadable();
  const json& document = *parsed;
  const json* size = member(document, "size");
  if (!size || !size->is_array()) return unreadable();
  GdalRaster facts;
  facts.extent_degrees = footprint_extent(document);
  facts.driver_long_name = text_member(document, "driverLongName");
  // Must come before the indexing below, because reading past the end of a const JSON array is
  // undefined.
  if (size->size() < 2) return unreadable();
  const std::optional<std::uint64_t> width = count_of((*size)[0]), height = count_of((*size)[1]);
  if (!width || !height) return unreadable();
  facts.width = *width;
  facts.height = *height;
  const json* bands = member(document, "bands");
  if (!bands || !bands->is_array()) return unreadable();
  facts.bands = band_summaries(*bands);
  facts.crs = crs_member(document);
  if (const json* transform = member(document, "geoTransform"); transform && transform->is_array())
    facts.pixel_size = pixel_size_from_geotransform(*transform);
  return facts;
}

// The name is the first quoted text after a bracket: PROJCRS["WGS 84 / UTM zone 32N", ...
// ID["EPSG",32632]] gives that name and 32632. Without a name there is no result, even if a code
// is present.
std::optional<CrsInfo> crs_from_wkt(std::string_view wkt) {
  const std::size_t open = wkt.find("[\"");
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view rest = wkt.substr(open + 2);
  CrsInfo info;
  info.name = std::string(rest.substr(0, rest.find('"')));
  if (info.name.empty()) return std::nullopt;
  constexpr std::string_view kId = "ID[\"EPSG\",";
  // Searched from the end, since nested parts such as the base system or the axis units can carry
  // IDs of their own, while the whole system's ID closes the text.
  const std::size_t id = wkt.rfind(kId);
  if (id != std::string_view::npos) {
    std::string_view code = wkt.substr(id + kId.size());
    code = trim(code.substr(0, code.find(']')));
    if (!code.empty() && code.front() == '+') code.remove_prefix(1);
    std::uint64_t value = 0;
    bool ok = !code.empty();
    for (char c : code) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked after each digit, so `value` stays far below the 64-bit limit however long the
      // code is.
      if (value > std::numeric_limits<std::uint32_t>::max()) {
        ok = false;
        break;
      }
    }
    // An unusable code costs only the number; the name is still returned.
    if (ok) info.epsg = static_cast<std::uint32_t>(value);
  }
  return info;
}

// A band that is no object becomes a blank entry, so index i stays GDAL's band i + 1; raster_map
// depends on this when it looks at the fourth band.
std::vector<GdalBand> band_summaries(const json& bands) {
  std::vector<GdalBand> out;
  if (!bands.is_array()) return out;
  for (const json& band : bands) {
    GdalBand b;
    if (band.is_object()) {
      b.data_type = text_member(band, "type");
      b.color_interpretation = text_member(band, "colorInterpretation");
      const json* table = member(band, "colorTable");
      b.has_color_table = table && table->is_object();
    }
    out.push_back(std::move(b));
  }
  return out;
}

// Elements 1 and 5 are the pixel's width and height; the height is negative in a north-up picture,
// hence the absolute values: 500000, 10, 0, 4600000, 0, -10 gives 10 by 10.
std::optional<std::pair<double, double>> pixel_size_from_geotransform(const json& transform) {
  if (!transform.is_array() || transform.size() < 6 || !transform[1].is_number() || !transform[5].is_number())
    return std::nullopt;
  return std::pair{std::fabs(transform[1].get<double>()), std::fabs(transform[5].get<double>())};
}

// Stops at the first character that is no digit: "128 MB" gives 128, "x1" none, and "4294967296"
// none because it is one past the 32-bit range.
std::optional<std::uint32_t> leading_number(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace quendral
