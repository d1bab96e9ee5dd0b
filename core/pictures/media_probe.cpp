#include "core/pictures/media_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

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

constexpr std::uint64_t kProbeSeconds = 20;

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
    // ffprobe is linked with the system's BLAS; where that is OpenBLAS, its
    // load starts a spinning thread per processor, half a second of
    // processor time beside a conversion for a question that multiplies
    // nothing.
    way.command.set_env("OPENBLAS_NUM_THREADS", "1");
    for (std::string& a : probe_arguments()) way.command.arg(std::move(a));
    way.command.arg("file:" + absolute->native());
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

std::string container_input_name(std::string_view path) {
  std::string kept;
  for (char c : file_extension_lowercase(path)) {
    if (kept.size() == 8) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
  }
  return kept.empty() ? std::string("in") : "in." + kept;
}

}  // namespace quendral
