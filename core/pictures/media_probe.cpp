#include "core/pictures/media_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/config/preview_config.h"
#include "core/fs/file_kinds.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/tools/container_images.h"
#include "core/tools/container_run.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::uint64_t kProbeSeconds = 20;

std::optional<double> decimal_number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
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
  if (!n || !d || !(*d > 0)) return 0;
  return *n / *d;
}

bool is_cover_picture(const Json& element) {
  if (!element.is_object()) return false;
  auto disposition = element.find("disposition");
  if (disposition == element.end() || !disposition->is_object()) return false;
  auto attached = disposition->find("attached_pic");
  return attached != disposition->end() && attached->is_number_unsigned() && attached->get<std::uint64_t>() == 1;
}

MediaStream stream_of(const Json& element) {
  MediaStream s;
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

// The path joined to the current folder when relative, "." parts dropped
// (".." kept: a link in the way would make dropping it wrong); the file
// system is not asked.
std::optional<fs::path> absolute_lexically(const std::string& path) {
  if (path.empty()) return std::nullopt;
  fs::path given(path);
  fs::path base;
  if (given.is_relative()) {
    std::error_code ec;
    base = fs::current_path(ec);
    if (ec || base.empty()) return std::nullopt;
  }
  fs::path out = base.empty() ? fs::path("/") : base;
  for (const fs::path& part : given) {
    if (part == "." || part == "/" || part.empty()) continue;
    out /= part;
  }
  return out;
}

struct ProbeWay {
  ProcessCommand command;
  std::optional<fs::path> runtime;  // a container run
  std::string container_name;
};

std::optional<ProbeWay> probe_way(const PreviewConfig& config, const std::string& path) {
  const std::string mode = tool_mode(config, "ffmpeg");
  if (auto ffprobe = find_program("ffprobe"); ffprobe && mode != "container") {
    auto absolute = absolute_lexically(path);
    if (!absolute) return std::nullopt;
    ProbeWay way{host_command(ffprobe->string()), std::nullopt, {}};
    for (std::string& a : probe_arguments()) way.command.arg(std::move(a));
    way.command.arg("file:" + to_valid_utf8(absolute->native()));
    return way;
  }
  if (mode == "local") return std::nullopt;
  auto runtime = find_container_runtime(config.container);
  if (!runtime) return std::nullopt;
  auto image = config.images.find("ffmpeg");
  if (image == config.images.end() || image->second.empty()) return std::nullopt;
  if (!container_image_size(runtime->path, image->second)) return std::nullopt;  // never pulled for a probe
  ProbeWay way;
  way.runtime = runtime->path;
  way.container_name = container_name_for("probe");
  const std::string inside = "/src/" + container_input_name(path);
  way.command =
      container_run_command(runtime->name, runtime->path, way.container_name, fs::path(path), inside, std::nullopt);
  way.command.arg("--entrypoint").arg("/ffprobe").arg(image->second);
  for (std::string& a : probe_arguments()) way.command.arg(std::move(a));
  way.command.arg("file:" + inside);
  return way;
}

}  // namespace

std::vector<std::string> probe_arguments() {
  return {"-v",     "error",          "-print_format",      "json", "-show_format", "-show_streams",
          "-protocol_whitelist", "file", "-format_whitelist", std::string(kProbeFormatWhitelist)};
}

std::optional<MediaProbe> probe_media_streams(const PreviewConfig& config, const std::string& path) {
  // ffprobe's "file" protocol would open a device or a pipe as well.
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::optional<ProbeWay> way = probe_way(config, path);
  if (!way) return std::nullopt;
  way->command.process_group = 0;
  way->command.stdin_mode = StdioMode::Null;
  way->command.stderr_mode = StdioMode::Null;
  way->command.stdout_mode = StdioMode::Pipe;
  Result<Child> child = spawn(way->command);
  if (!child || child->stdout_fd() < 0) return std::nullopt;
  std::string out;
  std::thread reader([&out, fd = child->release_stdout()] { out = read_pipe_text_capped(fd); });
  Result<int> waited = wait_child_with_deadline(*child, kProbeSeconds);
  if (!waited && way->runtime) kill_container(*way->runtime, way->container_name);
  reader.join();
  if (!waited || !wait_status_success(*waited) || out.empty()) return std::nullopt;
  return parse_probe_json(out);
}

std::optional<MediaProbe> parse_probe_json(std::string_view text) {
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

std::string container_input_name(std::string_view path) {
  std::string kept;
  for (char c : file_extension_lowercase(path)) {
    if (kept.size() == 8) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
  }
  return kept.empty() ? std::string("in") : "in." + kept;
}

std::optional<std::uint64_t> parse_clock_time(std::string_view text) {
  std::uint64_t total = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t colon = text.find(':', at);
    std::string_view part = text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if (total > (std::numeric_limits<std::uint64_t>::max() - value) / 60) return std::nullopt;
    total = total * 60 + value;
    if (colon == std::string_view::npos) return total;
    at = colon + 1;
  }
}

}  // namespace quendral
