/*
 * Turns GDAL's description of a file into labelled rows of translatable messages.
 * geodata_fact_lines picks the raster or the vector builder, and each appends its rows in display
 * order, leaving out optional values that GDAL didn't report. Numbers pass through localized_count
 * or format_decimal, which put them in the UI language's digits. No state is kept between calls.
 */
#include "core/data/geodata_lines.h"

#include <cstdio>

#include "core/i18n/plural.h"

namespace quendral {

namespace {

constexpr std::size_t kLayersShown = 8;

// Shortens the view only on a match. substr clamps the length, so a text shorter than the prefix
// simply compares unequal.
bool strip_prefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool strip_suffix(std::string_view& text, std::string_view suffix) {
  // The size test must come first: the subtraction is unsigned and would wrap for a short text,
  // and substr would then throw.
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return false;
  text.remove_suffix(suffix.size());
  return true;
}

Message crs_value(const CrsInfo& crs) {
  if (!crs.epsg) return Message::as_is(crs.name);
  return Message("geo.crs_epsg", {{"code", std::to_string(*crs.epsg)}, {"name", crs.name}});
}

Message layer_description(const GdalLayer& layer) {
  // The raw count selects the plural form, while the localised text is what gets shown.
  Message features =
      Message::plural("geo.features", layer.feature_count, {{"n", localized_count(layer.feature_count)}});
  // A layer without shapes has no kind and falls through to the wording that leaves it out.
  if (std::optional<std::string_view> kind = geometry_kind_key(layer.geometry_type))
    return Message("geo.layer_kind", {message_arg("kind", Message(std::string(*kind))),
                                      message_arg("features", std::move(features)), {"name", layer.name}});
  return Message("geo.layer", {message_arg("features", std::move(features)), {"name", layer.name}});
}

void raster_lines(const GdalRaster& r, std::vector<FactRow>& rows) {
  if (!r.driver_long_name.empty()) rows.push_back({Message("facts.format"), Message::as_is(r.driver_long_name)});
  rows.push_back({Message("facts.dimensions"),
                  Message("facts.dimensions_value", {{"width", localized_count(r.width)}, {"height", localized_count(r.height)}})});
  // The first band's data type stands for the whole picture, even when other bands differ.
  if (!r.bands.empty())
    rows.push_back({Message("geo.bands"),
                    Message("geo.bands_value", {{"n", localized_count(r.bands.size())}, {"type", r.bands.front().data_type}})});
  if (r.crs) rows.push_back({Message("geo.crs"), crs_value(*r.crs)});
  // Six decimals keep small pixels visible: 0.00025 degrees would be cut to 0 with two.
  if (r.pixel_size)
    rows.push_back({Message("geo.pixel"), Message("facts.dimensions_value",
                                                  {{"width", format_decimal(r.pixel_size->first, 6)},
                                                   {"height", format_decimal(r.pixel_size->second, 6)}})});
  if (r.extent_degrees) rows.push_back({Message("geo.extent_degrees"), Message::as_is(extent_text(*r.extent_degrees, true))});
}

void vector_lines(const GdalVector& v, std::vector<FactRow>& rows) {
  if (!v.driver_long_name.empty()) rows.push_back({Message("facts.format"), Message::as_is(v.driver_long_name)});
  if (!v.layers.empty()) {
    const std::size_t shown = std::min(v.layers.size(), kLayersShown);
    std::optional<Message> joined;
    // The list is nested from its end, as each message holds one layer and the rest. With 10
    // layers it starts as the "2 more" message, then layers 8 down to 1 are wrapped around it, so
    // the text reads in file order.
    if (v.layers.size() > kLayersShown)
      joined = Message("geo.more_layers", {{"n", localized_count(v.layers.size() - kLayersShown)}});
    // The test decrements i after comparing, so the unsigned index goes from shown - 1 to 0
    // without wrapping.
    for (std::size_t i = shown; i-- > 0;) {
      Message one = layer_description(v.layers[i]);
      joined = joined ? Message("geo.layers_joined", {message_arg("first", std::move(one)), message_arg("rest", std::move(*joined))})
                      : std::move(one);
    }
    // At least one layer was joined by now, since the list isn't empty, so joined holds a value.
    rows.push_back({Message("facts.layers"), std::move(*joined)});
  }
  // Only the first layer with a reference system is described, and the extent comes from that same
  // layer so the two rows belong together. Layers without one are passed over, along with their
  // extents.
  for (const GdalLayer& layer : v.layers) {
    if (!layer.crs) continue;
    rows.push_back({Message("geo.crs"), crs_value(*layer.crs)});
    // EPSG 4326 has degrees as its unit and gets the finer decimals; a system without a code
    // compares unequal and is written with two.
    if (layer.extent)
      rows.push_back({Message("geo.extent"), Message::as_is(extent_text(*layer.extent, layer.crs->epsg == 4326u))});
    break;
  }
}

}  // namespace

std::string localized_count(std::uint64_t n) { return localize_digits(std::to_string(n)); }

std::optional<std::string_view> geometry_kind_key(std::string_view type) {
  std::string_view bare = type;
  // This first pass exists for MultiCurve and MultiSurface: the loops below would strip "Multi"
  // and leave "Curve" or "Surface", which end as "geo.mixed". It works on a copy, so those loops
  // still see the full name.
  strip_prefix(bare, "3D ");
  if (!strip_suffix(bare, " ZM") && !strip_suffix(bare, " Z")) strip_suffix(bare, " M");
  if (bare == "MultiCurve") return "geo.lines";
  if (bare == "MultiSurface") return "geo.areas";
  std::string_view rest = type;
  while (strip_prefix(rest, "Multi")) {
  }
  while (strip_prefix(rest, "3D ")) {
  }
  while (strip_suffix(rest, " Z")) {
  }
  while (strip_suffix(rest, " M")) {
  }
  while (strip_suffix(rest, " ZM")) {
  }
  // Repeated because "Multi" may have stood behind "3D ": "3D MultiPolygon" loses "3D " first,
  // then "Multi" here, and "Polygon" gives "geo.areas".
  while (strip_prefix(rest, "Multi")) {
  }
  if (rest.empty() || rest == "None") return std::nullopt;
  if (rest == "Point") return "geo.points";
  if (rest == "LineString" || rest == "CircularString" || rest == "CompoundCurve") return "geo.lines";
  if (rest == "Polygon" || rest == "CurvePolygon") return "geo.areas";
  // Whatever is left counts as mixed, GeometryCollection among them.
  return "geo.mixed";
}

std::string format_decimal(double value, std::uint16_t decimals) {
  // The first call only measures. The buffer gets one more byte for the terminating zero that the
  // second call writes, and resize drops it again.
  const int length = std::snprintf(nullptr, 0, "%.*f", static_cast<int>(decimals), value);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", static_cast<int>(decimals), value);
  text.resize(static_cast<std::size_t>(length));
  // Only a text with a point may lose zeros: 12.50 becomes 12.5 and 3.00 becomes 3, but 100 with
  // no decimals must stay 100.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return localize_digits(text);
}

std::string extent_text(const std::array<double, 4>& box, bool in_degrees) {
  const std::uint16_t decimals = in_degrees ? 5 : 2;
  return format_decimal(box[0], decimals) + ", " + format_decimal(box[1], decimals) + " \u2013 " +
         format_decimal(box[2], decimals) + ", " + format_decimal(box[3], decimals);
}

// Kilometres have one decimal below 100 km and none from there on: 12345 m gives 12.3 and 123456 m
// gives 123. A trailing zero goes, so 12000 m gives 12.
Message distance_text(double metres) {
  if (metres < 1000)
    return Message("geo.distance", {{"n", format_decimal(metres, 0)}, message_arg("unit", Message("unit.m"))});
  return Message("geo.distance",
                 {{"n", format_decimal(metres / 1000, metres < 100000 ? 1 : 0)}, message_arg("unit", Message("unit.km"))});
}

std::vector<FactRow> geodata_fact_lines(const GdalFacts& facts) {
  std::vector<FactRow> rows;
  if (const GdalRaster* raster = std::get_if<GdalRaster>(&facts)) raster_lines(*raster, rows);
  else vector_lines(std::get<GdalVector>(facts), rows);
  return rows;
}

}  // namespace quendral
