#pragma once
// What ffprobe tells of a recording or a video: the container format, the
// length, the bit rate and each stream. ffprobe runs installed or in the
// ffmpeg image when that is already on the machine (a probe never pulls),
// reads only plain files of a fixed list of container formats, and is
// stopped after 20 seconds. Also the two small readers the media features
// share: the name an input takes inside a container and a typed clock time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct PreviewConfig;

struct MediaStream {
  std::string codec_type;  // "video", "audio", "subtitle" …; empty when not given
  std::string codec_name;
  std::string language;  // empty when not given or "und"
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  double avg_frame_rate = 0;  // frames per second
  std::uint64_t channels = 0;
  std::uint64_t sample_rate = 0;
};

struct MediaProbe {
  std::string format_long_name;
  std::vector<MediaStream> streams;  // in ffprobe's order, cover pictures left out
  double duration = 0;               // seconds
  std::uint64_t bit_rate = 0;        // bits per second
};

// The container formats ffprobe may open (its -format_whitelist).
inline constexpr std::string_view kProbeFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,asf,flv,mpeg,mpegts,mpegps,mpegvideo,m4v,h264,hevc,ogg,wav,mp3,"
    "flac,aac,ac3,eac3,dts,amr,aiff,au,ape,wv,rm,mxf,nut,caf,w64,tta,dv,mp2,spdif,wsaud";

// ffprobe's ten fixed arguments; the input ("file:" and its path) follows.
std::vector<std::string> probe_arguments();

// Runs ffprobe on `path` (on the calling thread, at most 20 seconds); none
// when there is no way to run it or it gives no usable answer.
std::optional<MediaProbe> probe_media_streams(const PreviewConfig& config, const std::string& path);

// ffprobe's JSON answer read; none when it is not JSON or has no "streams" array.
std::optional<MediaProbe> parse_probe_json(std::string_view text);

// "in." and the extension's letters and digits (at most 8, lower-cased), or "in".
std::string container_input_name(std::string_view path);

// Seconds of a clock time such as 1:30 or 1:02:03 (every part a whole
// number, parts after the first not held below 60); none for anything else.
std::optional<std::uint64_t> parse_clock_time(std::string_view text);

}  // namespace quendral
