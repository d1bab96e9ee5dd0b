#pragma once
// How a converter's outside program runs: installed, in its container image
// through podman or docker, or not at all (then with the one message that
// says what is missing). Decided afresh at every call from the preview-tool
// settings, what is installed and what container set-up exists; an
// installed GDAL older than 3.7 does not count.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/message.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

enum class ConvertTool : std::uint8_t { Ffmpeg, ImageMagick, Gdal, OpenScad, Kicad };

struct LocalTool {
  std::filesystem::path program;
};
struct ContainerTool {
  ContainerRuntime runtime;
  std::string image;
};
struct UnavailableTool {
  Message message;
};

struct ConverterChoice {
  ConvertTool tool = ConvertTool::Ffmpeg;
  std::variant<LocalTool, ContainerTool, UnavailableTool> how;
};

ConverterChoice probe_conversion_tool(const PreviewConfig& config, ConvertTool tool);

// The version of an installed GDAL that is too old, "3.6.2", from what its
// "gdalinfo --version" printed; none when it is new enough or unreadable.
std::optional<std::string> gdal_too_old_version(std::string_view version_output);

// The version an installed gdalinfo is too old with, asked once per program
// path for the process (gdal_version_cache).
std::optional<std::string> gdal_version_too_old(const std::filesystem::path& gdalinfo);

}  // namespace quendral
