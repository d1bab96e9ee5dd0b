/*
 * Reads ffprobe's JSON into a MediaProbe and, apart from that, turns a typed clock time into
 * seconds. parse_probe_json refuses text that is not a JSON object or has no streams array; below
 * that level a missing or wrongly typed member becomes 0 or an empty string, so one odd field does
 * not cost the rest. The member helpers carry that rule, and stream_of applies them to each stream
 * that is kept.
 */
#include "core/pictures/media_probe.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace quendral {

namespace {

using Json = nlohmann::json;

std::optional<double> decimal_number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "44100" passes, "44100 Hz" does not.
  if (ec != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// A number, or a string read as one; 0 for anything else.
double number_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) return decimal_number(it->get_ref<const std::string&>()).value_or(0);
  return 0;
}

// Drops the fraction and clamps to the range of the integer type, outside which the conversion
// would be undefined.
std::uint64_t saturated(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::string text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a whole, non-negative JSON number counts.
std::uint64_t count_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

double frame_rate(const Json& object) {
  const std::string text = text_member(object, "avg_frame_rate");
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return 0;
  auto n = decimal_number(std::string_view(text).substr(0, slash));
  auto d = decimal_number(std::string_view(text).substr(slash + 1));
  // 30000/1001 gives about 29.97; 0/0 gives 0, and the negated comparison also turns away a NaN
  // divisor.
  if (!n || !d || !(*d > 0)) return 0;
  return *n / *d;
}

// A cover picture is listed as a video stream, so keeping it could make media_fact_rows describe
// it as the video.
bool is_cover_picture(const Json& element) {
  if (!element.is_object()) return false;
  auto disposition = element.find("disposition");
  if (disposition == element.end() || !disposition->is_object()) return false;
  auto attached = disposition->find("attached_pic");
  return attached != disposition->end() && attached->is_number_unsigned() && attached->get<std::uint64_t>() == 1;
}

MediaStream stream_of(const Json& element) {
  MediaStream s;
  // An element that is no object still takes a place, as a stream with empty fields.
  if (!element.is_object()) return s;
  s.codec_type = text_member(element, "codec_type");
  s.codec_name = text_member(element, "codec_name");
  if (auto tags = element.find("tags"); tags != element.end() && tags->is_object()) {
    std::string language = text_member(*tags, "language");
    if (language != "und") s.language = std::move(language);
  }
  s.width = count_member(element, "width");
  s.height = count_member(element, "height");
  s.channels = count_member(element, "channels");
  s.avg_frame_rate = frame_rate(element);
  s.sample_rate = saturated(number_member(element, "sample_rate"));
  return s;
}

}  // namespace

std::optional<MediaProbe> parse_probe_json(std::string_view text) {
  // The last argument turns off exceptions; bad input comes back as a discarded value.
  Json top = Json::parse(text.begin(), text.end(), nullptr, false);
  if (top.is_discarded() || !top.is_object()) return std::nullopt;
  auto streams = top.find("streams");
  if (streams == top.end() || !streams->is_array()) return std::nullopt;
  MediaProbe probe;
  if (auto format = top.find("format"); format != top.end() && format->is_object()) {
    probe.format_long_name = text_member(*format, "format_long_name");
    probe.duration = number_member(*format, "duration");
    probe.bit_rate = saturated(number_member(*format, "bit_rate"));
  }
  probe.streams.reserve(4);
  for (const Json& element : *streams)
    if (!is_cover_picture(element)) probe.streams.push_back(stream_of(element));
  return probe;
}

std::optional<std::uint64_t> parse_clock_time(std::string_view text) {
  std::uint64_t total = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t colon = text.find(':', at);
    std::string_view part = text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    // from_chars takes no plus sign, so one is skipped here; a lone + leaves an empty part and is
    // refused below.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    // The test total * 60 + value > max, rearranged so that it cannot overflow itself.
    if (total > (std::numeric_limits<std::uint64_t>::max() - value) / 60) return std::nullopt;
    // 1:02:03 runs 1, then 62, then 3723.
    total = total * 60 + value;
    if (colon == std::string_view::npos) return total;
    // May equal text.size() after a trailing colon; the empty part found then is refused.
    at = colon + 1;
  }
}

}  // namespace quendral
