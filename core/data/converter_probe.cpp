/*
 * Decides how a converter's program is to run: installed, in a container, or not at all with a
 * message saying why. The search for the program, the configured mode, the image and the container
 * runtime are gathered first, then weighed in an order that depends on the mode. GDAL takes one
 * more step, in which the installed program is asked for its version. That answer is kept for the
 * life of the process behind a lock, while the rest is looked up again at each call.
 */
#include "core/data/converter_probe.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/data/gdal_facts.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/platform/tool_packages.h"

namespace quendral {

namespace {

struct ToolRow {
  std::string_view kind;
  std::string_view program;
  std::string_view needs_key;
  std::string_view install_key;
};

// Rows stand in the order of ConvertTool, whose value is used as the index; a new tool needs its
// row at the same place.
constexpr ToolRow kTools[] = {
    {"ffmpeg", "ffmpeg", "media.needs_ffmpeg", "media.install_ffmpeg"},
    {"imagemagick", "magick", "media.needs_magick", "media.install_magick"},
    {"gdal", "gdalinfo", "geo.needs_gdal", "geo.install_gdal"},
    {"openscad", "openscad", "scad.needs", "scad.install"},
    {"kicad", "kicad-cli", "kicad.needs", "kicad.install"},
};

constexpr std::uint64_t kVersionDeadlineSeconds = 10;
constexpr std::size_t kVersionOutputCap = 4096;

// The gdalinfo programs already asked, with the version each is too old
// with (none: new enough or unreadable).
struct VersionCache {
  // Guards `entries`, which only grows. A GDAL replaced under the same path keeps its old answer
  // until the process ends.
  std::mutex lock;
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> entries;
};

VersionCache& gdal_version_cache() {
  static VersionCache cache;
  return cache;
}

// A program that cannot be run gives an empty text. gdal_too_old_version finds no version in that,
// so such a GDAL is not ruled out here and counts as usable.
std::string gdal_version_output(const std::filesystem::path& gdalinfo) {
  ProcessCommand command = low_priority_command(gdalinfo.string());
  command.arg("--version");
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kVersionDeadlineSeconds, kVersionOutputCap);
  if (!ran) return std::string();
  return to_valid_utf8(ran->out);
}

}  // namespace

// For "GDAL 3.6.2, released ..." the text is cut to "3.6.2", read as 3, 6 and 2, and returned
// since 3.6 is below 3.7. A text that does not start with "GDAL " or has no dot in its version
// gives none, the same answer as a new enough one.
std::optional<std::string> gdal_too_old_version(std::string_view version_output) {
  const std::string_view text = trim(version_output);
  constexpr std::string_view kGdal = "GDAL ";
  if (text.substr(0, kGdal.size()) != kGdal) return std::nullopt;
  std::string_view v = text.substr(kGdal.size());
  v = v.substr(0, v.find_first_of(", "));
  const std::size_t first = v.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> major = leading_number(v.substr(0, first));
  const std::string_view after = v.substr(first + 1);
  const std::size_t second = after.find('.');
  const std::optional<std::uint32_t> minor = leading_number(after.substr(0, second));
  // A missing third part counts as 0, so "GDAL 3.6" is reported as "3.6.0".
  std::uint32_t patch = 0;
  if (second != std::string_view::npos) {
    const std::string_view rest = after.substr(second + 1);
    patch = leading_number(rest.substr(0, rest.find('.'))).value_or(0);
  }
  if (!major || !minor) return std::nullopt;
  // The parts are compared as numbers, so 3.10 is newer than 3.7, and a major version above 3
  // passes whatever its minor is.
  if (*major > 3 || (*major == 3 && *minor >= 7)) return std::nullopt;
  return std::to_string(*major) + "." + std::to_string(*minor) + "." + std::to_string(patch);
}

std::optional<std::string> gdal_version_too_old(const std::filesystem::path& gdalinfo) {
  VersionCache& cache = gdal_version_cache();
  {
    std::lock_guard hold(cache.lock);
    for (const auto& [program, too_old] : cache.entries)
      if (program == gdalinfo) return too_old;
  }
  // Asked without the lock: another thread may ask the same program meanwhile.
  std::optional<std::string> too_old = gdal_too_old_version(gdal_version_output(gdalinfo));
  // The list is searched again because another thread may have stored the same program in the
  // meantime; its answer is then used and no second entry is made.
  std::lock_guard hold(cache.lock);
  for (const auto& [program, known] : cache.entries)
    if (program == gdalinfo) return known;
  cache.entries.emplace_back(gdalinfo, too_old);
  return too_old;
}

ConverterChoice probe_conversion_tool(const PreviewConfig& config, ConvertTool tool) {
  const ToolRow& row = kTools[static_cast<std::size_t>(tool)];
  const std::string mode = tool_mode(config, row.kind);
  const std::optional<std::filesystem::path> program = find_program(row.program);
  bool usable = program.has_value();
  std::optional<std::string> too_old;
  if (tool == ConvertTool::Gdal && program) {
    too_old = gdal_version_too_old(*program);
    // The program no longer counts as installed, but the version is kept for the message further
    // down.
    if (too_old) usable = false;
  }
  std::optional<std::string> image;
  // An image set to an empty text is treated as not set.
  if (auto it = config.images.find(std::string(row.kind)); it != config.images.end() && !it->second.empty())
    image = it->second;
  const std::optional<ContainerRuntime> runtime = find_container_runtime(config.container);
  const bool container_possible = runtime && image;

  // Starts as unavailable, and the two lambdas overwrite that. Both dereference optionals, so
  // `local` may be called only when `usable` holds and `container` only when `container_possible`
  // does.
  ConverterChoice choice{tool, UnavailableTool{}};
  auto local = [&] { choice.how = LocalTool{*program}; };
  auto container = [&] { choice.how = ContainerTool{*runtime, *image}; };
  // "local" never turns to a container. "container", and "auto" for ImageMagick, try the container
  // first and fall back to the installed program. Any other mode goes the opposite way round.
  if (mode == "local") {
    if (usable) local();
  } else if (mode == "container" || (mode == "auto" && tool == ConvertTool::ImageMagick)) {
    if (container_possible) container();
    else if (usable) local();
  } else {
    if (usable) local();
    else if (container_possible) container();
  }
  if (!std::holds_alternative<UnavailableTool>(choice.how)) return choice;

  // Reached only when no container could step in. It comes before the general message, which would
  // speak of a missing program although one is there.
  if (too_old) {
    choice.how = UnavailableTool{Message("geo.gdal_too_old", {{"version", *too_old}, {"least", "3.7"}})};
    return choice;
  }
  const std::optional<std::string> line = tool_package_names(row.program);
  Message install = line ? Message("searchable.install_line", {{"line", *line}}) : Message(std::string(row.install_key));
  // The first reason that fits is given. The last is left by elimination: an image is set and
  // still no container was possible, so the runtime is what is missing.
  Message reason = mode == "local"                   ? Message("searchable.prefer_local")
                   : config.container == "off"       ? Message("searchable.containers_off")
                   : !image                          ? Message("convert.no_image", {{"tool", std::string(row.kind)}})
                                                     : no_runtime_message();
  choice.how = UnavailableTool{Message("geo.three_texts", {message_arg("needs", Message(std::string(row.needs_key))),
                                                           message_arg("install", std::move(install)),
                                                           message_arg("reason", std::move(reason))})};
  return choice;
}

}  // namespace quendral
