/*
 * Collects waypoints, routes and tracks from GPX text in a single pass. read_gpx_text hands each
 * XML event to GpxWalk::take, which appends to the route or track segment opened last, so the
 * result depends on document order. Two flags make sure that only times inside track points are
 * kept.
 */
#include "core/data/gpx_reader.h"

#include <charconv>
#include <cmath>

#include "core/base/trim.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/xml_pull_reader.h"
#include "core/vcs/civil_time.h"

namespace quendral {

namespace {

// The walk over one GPX text, event by event.
class GpxWalk {
 public:
  bool take(const XmlEvent& e) {
    switch (e.kind) {
      // An empty element such as a trkpt closed in its own tag carries its coordinates in
      // attributes too, so it is opened like a normal one.
      case XmlEventKind::Start:
      case XmlEventKind::Empty:
        opening(xml_local_name(e.name), e.attributes, e.kind == XmlEventKind::Empty);
        break;
      case XmlEventKind::End:
        closing(xml_local_name(e.name));
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        // Text may arrive in several pieces, plain and CDATA, so it is gathered until the time
        // element closes.
        if (in_time_) time_text_.append(e.text);
        break;
      default:
        break;
    }
    // Turns false with the point that reaches the limit; that point itself is already stored.
    return accepted_ < kGpxPointLimit;
  }

  GpxData data;

 private:
  void opening(std::string_view name, std::string_view attributes, bool empty) {
    if (name == "wpt" || name == "rtept" || name == "trkpt") {
      const std::optional<double> lat = gpx_coordinate_attribute(attributes, "lat");
      const std::optional<double> lon = gpx_coordinate_attribute(attributes, "lon");
      // A point lacking either coordinate is dropped and doesn't count towards the limit.
      if (!lat || !lon) return;
      // Counts a point even if no route or segment is there to take it.
      ++accepted_;
      if (name == "wpt") {
        data.waypoints.push_back({*lon, *lat});
        point_open_ = false;
      } else if (name == "rtept") {
        if (!data.routes.empty()) data.routes.back().push_back({*lon, *lat});
        point_open_ = false;
      } else if (!data.tracks.empty() && !data.tracks.back().empty()) {
        data.tracks.back().back().push_back({*lon, *lat, std::nullopt});
        point_open_ = true;
      }
      return;
    }
    // An empty trk or rte adds nothing, so it doesn't raise the counts shown to the user.
    if (empty) return;
    if (name == "trk") {
      data.tracks.emplace_back();
    } else if (name == "rte") {
      data.routes.emplace_back();
    } else if (name == "trkseg") {
      // A segment met before any track gets a track of its own, so back() is valid.
      if (data.tracks.empty()) data.tracks.emplace_back();
      data.tracks.back().emplace_back();
    } else if (name == "time") {
      // False for a time in the metadata or in a waypoint, whose text is then ignored.
      in_time_ = point_open_;
      time_text_.clear();
    }
  }

  void closing(std::string_view name) {
    if (name == "time") {
      if (in_time_) set_time();
      in_time_ = false;
    } else if (name == "trkpt") {
      point_open_ = false;
    }
  }

  // Writes to the last point of the last segment, the one opening() just appended. A time that
  // can't be parsed leaves the point untimed.
  void set_time() {
    const std::optional<std::int64_t> seconds = vcs::parse_rfc3339_seconds(trim(time_text_));
    if (!seconds || data.tracks.empty() || data.tracks.back().empty() || data.tracks.back().back().empty()) return;
    data.tracks.back().back().back().time = *seconds;
  }

  std::size_t accepted_ = 0;
  bool in_time_ = false;
  bool point_open_ = false;
  std::string time_text_;
};

}  // namespace

// The first attribute with this local name decides. The number must fill the whole trimmed value,
// so "47.4N" is refused, and the finite test is needed because from_chars accepts "inf" and "nan".
std::optional<double> gpx_coordinate_attribute(std::string_view attributes, std::string_view name) {
  std::string_view rest = attributes;
  while (std::optional<XmlAttribute> attribute = next_xml_attribute(rest)) {
    if (xml_local_name(attribute->name) != name) continue;
    const std::string_view text = trim(attribute->value);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

GpxData read_gpx_text(std::string_view text) {
  SliceTextReader reader(text);
  GpxWalk walk;
  walk_xml(reader, [&](const XmlEvent& e) { return walk.take(e); });
  return std::move(walk.data);
}

}  // namespace quendral
