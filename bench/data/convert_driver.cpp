// The conversion job's work on one file, for bench/convert.sh:
//   quendral_convert_driver mp3 FILE     converts FILE to MP3 with the
//       installed ffmpeg as the job does (probe, work folder, run, placing
//       beside it) and prints the path made;
//   quendral_convert_driver draw N       draws N triangles of a sphere-like
//       surface and prints the milliseconds the drawing took.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/data/media_conversion.h"
#include "core/data/model_picture.h"

namespace {

int convert_to_mp3(const char* file) {
  using namespace quendral;
  PreviewConfig config;
  config.container = "off";
  MediaSinks sinks;
  sinks.started = [](std::size_t) {};
  sinks.status = [](const Message&) {};
  const auto results =
      convert_media_files(config, ConversionOp::of(ConversionOpKind::Mp3), {std::filesystem::path(file)}, StopFlag(), sinks);
  if (results.size() != 1 || !results[0]) {
    std::fprintf(stderr, "%s\n", results.empty() ? "no result" : results[0].error().debug_text().c_str());
    return 1;
  }
  std::printf("%s\n", results[0]->c_str());
  return 0;
}

int draw(long count) {
  using namespace quendral;
  std::vector<ModelTriangle> triangles;
  triangles.reserve(static_cast<std::size_t>(count));
  const long side = static_cast<long>(std::sqrt(static_cast<double>(count) / 2)) + 1;
  for (long i = 0; static_cast<long>(triangles.size()) < count; ++i) {
    const double u0 = static_cast<double>(i % side) / side * 6.2831853, u1 = u0 + 6.2831853 / side;
    const double v0 = static_cast<double>((i / side) % side) / side * 3.1415926, v1 = v0 + 3.1415926 / side;
    auto p = [](double u, double v) {
      return std::array<float, 3>{static_cast<float>(std::cos(u) * std::sin(v)), static_cast<float>(std::sin(u) * std::sin(v)),
                                  static_cast<float>(std::cos(v))};
    };
    const auto a = p(u0, v0), b = p(u1, v0), c = p(u1, v1), d = p(u0, v1);
    triangles.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
    if (static_cast<long>(triangles.size()) < count) triangles.push_back({a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]});
  }
  const auto start = std::chrono::steady_clock::now();
  const auto picture = render_model_picture(triangles);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!picture) return 1;
  std::printf("%.1f\n", ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "mp3") return convert_to_mp3(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "draw") return draw(std::atol(argv[2]));
  std::fprintf(stderr, "usage: quendral_convert_driver mp3 FILE | draw N\n");
  return 2;
}
