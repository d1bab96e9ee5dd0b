/*
 * Builds the labelled facts shown for a container image. `container_image_facts` takes what it
 * needs from the opened image, lets go of the image, then adds the facts in order, leaving out
 * optional ones that have no value. The helpers turn JSON fields, dates and sizes into text and
 * bound how much of a long list or value is shown.
 */
#include "core/archive/image_facts.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "core/archive/image_registry.h"
#include "core/base/utf8.h"

namespace quendral {
using nlohmann::json;

namespace {

constexpr std::size_t kJoinedItems = 64;
constexpr std::size_t kJoinedChars = 2000;
constexpr std::size_t kEntryValueChars = 200;

// Parses exactly `n` digits, with no sign or space allowed. On failure `out` may be unset or hold
// part of the number, so use it only after true.
bool digits_at(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted first: year -1 falls in era -1, as
  // its year 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and `doe` 135080, so 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::string utc_text(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return {};
  char out[64];
  const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M UTC", &tm);
  return std::string(out, n);
}

// The settings sit in an inner object, itself named "config". The result points into `config` and
// must not outlive it.
const json* config_field(const json& config, const char* key) {
  if (!config.is_object()) return nullptr;
  auto inner = config.find("config");
  if (inner == config.end() || !inner->is_object()) return nullptr;
  auto it = inner->find(key);
  return it == inner->end() ? nullptr : &*it;
}

// The sizes joined with ", " as one message, each rendered with its units.
Message joined_sizes(const std::vector<std::uint64_t>& sizes, std::size_t from) {
  if (from >= sizes.size()) return Message::as_is("");
  if (from + 1 == sizes.size()) return size_message(sizes[from]);
  // Nested from the right: a, b, c become a list of a and the list of b and c. The recursion is as
  // deep as the list is long, so the caller caps it.
  return Message("container_image.list", {message_arg("first", size_message(sizes[from])),
                                          message_arg("rest", joined_sizes(sizes, from + 1))});
}

}  // namespace

std::string cut_chars(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size(); ++chars) {
    // Reached only while text remains, so exactly `n` characters come back whole: with n = 3,
    // "abc" is unchanged and "abcd" becomes "abc" with an ellipsis.
    if (chars == n) return text.substr(0, at) + "\u2026";
    const Utf8Sequence seq = decode_utf8_at(text, at);
    at += seq.length == 0 ? 1 : seq.length;
  }
  return text;
}

std::string capped_join(const std::vector<std::string>& texts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size() && i < kJoinedItems; ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return cut_chars(out, kJoinedChars);
}

std::vector<std::string> object_entry_texts(const json& value) {
  std::vector<std::string> out;
  if (!value.is_object()) return out;
  // A value that is no string leaves the key alone: {"80/tcp": {}} gives "80/tcp", while {"a":
  // "b"} gives "a=b".
  for (auto it = value.begin(); it != value.end(); ++it)
    out.push_back(it->is_string() ? it.key() + "=" + cut_chars(it->get<std::string>(), kEntryValueChars) : it.key());
  return out;
}

std::optional<std::int64_t> rfc3339_seconds(const std::string& s) {
  int year, month, day, hour, minute, second;
  // The length test comes before the direct indexing; 20 characters is the shortest form, as in
  // 2024-01-02T03:04:05Z.
  if (!digits_at(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits_at(s, 5, 2, month) || s[7] != '-' ||
      !digits_at(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits_at(s, 11, 2, hour) ||
      s[13] != ':' || !digits_at(s, 14, 2, minute) || s[16] != ':' || !digits_at(s, 17, 2, second))
    return std::nullopt;
  // The month is checked before `days_in_month` uses it as an index. Second 60 allows for a leap
  // second and counts as the start of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits_at(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits_at(s, at + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = (s[at] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const std::int64_t local = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                             hour * 3600 + minute * 60 + second;
  // A positive offset is ahead of UTC: 12:00:00+02:00 is 43200 - 7200 = 36000 seconds into the
  // day, 10:00 UTC.
  return local - offset;
}

std::optional<std::vector<ImageFact>> container_image_facts(const std::filesystem::path& path) {
  auto opened = opened_container_image(path);
  if (!opened || !*opened) return std::nullopt;
  SharedImage image = std::move(*opened);
  const std::vector<std::string> names = image->names;
  const std::vector<std::string> platforms = image->platforms;
  const std::vector<ImageLayer> layers = image->layers;
  const std::shared_ptr<const json> config_held = image->config;
  const std::string format = image->format;
  image.reset();
  static const json kNull;
  // `config_held` keeps the JSON alive for this reference and for the pointers `config_field`
  // returns. A missing config reads as null, in which `config_field` finds nothing.
  const json& config = config_held ? *config_held : kNull;

  std::vector<ImageFact> facts;
  auto add = [&](const char* label, Message value) { facts.push_back(ImageFact{Message(label), std::move(value)}); };
  auto add_text = [&](const char* label, std::string value) { add(label, Message::as_is(std::move(value))); };

  add("facts.format", Message("container_image.format_value", {{"format", format}}));
  if (!names.empty()) add_text("container_image.tags", capped_join(names, ", "));
  if (auto platform = platform_text(config)) add_text("container_image.platform", *platform);
  if (!platforms.empty()) add_text("container_image.platforms", capped_join(platforms, ", "));
  if (config.is_object())
    if (auto created = config.find("created"); created != config.end() && created->is_string())
      if (auto seconds = rfc3339_seconds(created->get<std::string>())) add_text("container_image.created", utc_text(*seconds));
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (const ImageLayer& layer : layers) {
    // Only the first 64 sizes are listed, which also bounds the recursion of `joined_sizes`; the
    // count and the total cover all layers.
    if (sizes.size() < kJoinedItems) sizes.push_back(layer.size);
    total += layer.size;
  }
  add("facts.layers", Message("container_image.layers_value",
                              {{"n", std::to_string(layers.size())}, message_arg("sizes", joined_sizes(sizes, 0))}));
  add("preview.total_size", size_message(total));
  auto add_list = [&](const char* label, const char* key, const char* separator) {
    if (const json* v = config_field(config, key)) {
      auto items = json_string_list(*v);
      if (!items.empty()) add_text(label, capped_join(items, separator));
    }
  };
  add_list("container_image.entrypoint", "Entrypoint", " ");
  add_list("container_image.cmd", "Cmd", " ");
  add_list("container_image.env", "Env", ", ");
  // These two are read as objects whose keys carry the content, so they go through
  // `object_entry_texts` and not `json_string_list`.
  for (auto [label, key] : {std::pair("container_image.ports", "ExposedPorts"), std::pair("container_image.labels", "Labels")})
    if (const json* v = config_field(config, key)) {
      auto items = object_entry_texts(*v);
      if (!items.empty()) add_text(label, capped_join(items, ", "));
    }
  return facts;
}

}  // namespace quendral
