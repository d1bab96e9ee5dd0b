/*
 * Turns what ffprobe reports about a media file into labelled rows for display. media_facts
 * screens by file extension and tool setting first, since a probe starts a process, then passes
 * the answer to media_fact_rows, which leaves out format, length, size and bit rate when they are
 * empty or zero. Texts are built as Message keys with arguments, nested where one text sits inside
 * another.
 */
#include "core/pictures/media_facts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/base/clock_text.h"
#include "core/config/preview_config.h"
#include "core/fs/file_kinds.h"
#include "core/pictures/media_probe.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace {

// Compared whole with a lower-cased extension, so entries must be lower case and have no dot.
constexpr std::string_view kMediaExtensions[] = {
    "ts",  "rm",  "dv",  "au",  "wv",  "ra",  "mp4", "mkv", "mov", "m4v",  "ogv",  "avi",  "wmv",  "flv",  "mpg",
    "m2v", "mts", "3gp", "3g2", "vob", "asf", "ogm", "f4v", "mxf", "nut",  "wma",  "ape",  "ac3",  "dts",  "amr",
    "aif", "mka", "tta", "caf", "w64", "mp2", "oga", "spx", "webm", "mpeg", "m2ts", "rmvb", "divx", "aiff"};

std::uint64_t whole_seconds(double duration) {
  const double rounded = std::round(duration);
  // NaN is tested by itself because it fails both comparisons; 0.4 rounds to 0 and 89.5 to 90.
  if (std::isnan(rounded) || rounded <= 0) return 0;
  // The bound is 2^64; converting a double that large to the integer type is undefined.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

// The rate to two decimals, in its shortest form (25, 29.97, 23.98).
std::string rate_text(double rate) {
  // 29.97003 times 100 rounds to 2997, and dividing gives the double nearest to 29.97, which
  // to_chars then prints with just those two decimals.
  const double rounded = std::round(rate * 100) / 100;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Builds from the inside out: the codec name is wrapped with the channels, then that text with the
// language. A channel count of 0 or an empty language skips its wrapping.
Message sound_description(const MediaStream& s) {
  Message out = Message::as_is(s.codec_name);
  if (s.channels > 0) {
    Message channels = s.channels == 1   ? Message("facts.mono")
                       : s.channels == 2 ? Message("facts.stereo")
                                         : Message::plural("facts.channels", s.channels, {{"n", std::to_string(s.channels)}});
    out = Message("facts.sound_channels", {message_arg("codec", std::move(out)), message_arg("channels", std::move(channels))});
  }
  if (!s.language.empty())
    out = Message("facts.sound_language", {message_arg("sound", std::move(out)), {"language", s.language}});
  return out;
}

}  // namespace

bool is_media_facts_name(const std::string& path) {
  const std::string ext = file_extension_lowercase(path);
  for (std::string_view known : kMediaExtensions)
    if (ext == known) return true;
  return false;
}

std::vector<FactRow> media_fact_rows(const MediaProbe& probe) {
  std::vector<FactRow> rows;
  if (!probe.format_long_name.empty())
    rows.push_back({Message("facts.format"), Message::as_is(probe.format_long_name)});
  if (probe.duration > 0)
    rows.push_back({Message("facts.length"), Message::as_is(clock_text(whole_seconds(probe.duration)))});
  // Only the first video stream is described; the break leaves later ones out.
  for (const MediaStream& s : probe.streams) {
    if (s.codec_type != "video") continue;
    if (s.width != 0)
      rows.push_back({Message("facts.dimensions"),
                      Message("facts.dimensions_value",
                              {{"width", std::to_string(s.width)}, {"height", std::to_string(s.height)}})});
    rows.push_back({Message("facts.video"),
                    s.avg_frame_rate > 0
                        ? Message("facts.video_rate", {{"codec", s.codec_name}, {"rate", rate_text(s.avg_frame_rate)}})
                        : Message::as_is(s.codec_name)});
    break;
  }
  // The sound streams, joined from the last one back so that each joins
  // the description before it.
  std::optional<Message> sounds;
  std::size_t subtitles = 0;
  // For sound streams A, B, C the text grows as C, then B with C, then A with that, so it reads in
  // stream order. Subtitles are counted in the same pass.
  for (auto it = probe.streams.rbegin(); it != probe.streams.rend(); ++it) {
    if (it->codec_type == "subtitle") ++subtitles;
    if (it->codec_type != "audio") continue;
    Message one = sound_description(*it);
    sounds = sounds ? Message("facts.sounds_joined", {message_arg("first", std::move(one)), message_arg("rest", std::move(*sounds))})
                    : std::move(one);
  }
  if (sounds) rows.push_back({Message("facts.audio"), std::move(*sounds)});
  if (subtitles > 0) rows.push_back({Message("facts.subtitles"), Message::as_is(std::to_string(subtitles))});
  // Whole kilobits, rounded down: 1411200 gives 1411.
  if (probe.bit_rate != 0)
    rows.push_back({Message("facts.bitrate"), Message("facts.bitrate_value", {{"kbps", std::to_string(probe.bit_rate / 1000)}})});
  return rows;
}

std::optional<std::vector<FactRow>> media_facts(const PreviewConfig& config, const std::string& path) {
  if (!is_media_facts_name(path) || preview_tool_mode(config, "ffmpeg") == "off") return std::nullopt;
  std::optional<MediaProbe> probe = probe_media_streams(config, path);
  if (!probe) return std::nullopt;
  std::vector<FactRow> rows = media_fact_rows(*probe);
  // No rows counts as no answer, so the caller never gets an empty list.
  if (rows.empty()) return std::nullopt;
  return rows;
}

}  // namespace quendral
