#pragma once
// The question before a conversion: what it writes beside which file, which
// program does it and how (installed, or in which container image, with
// what a first run pulls); or the refusal of a tool that cannot run. Looks
// for programs and images: for a job's thread.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/config/preview_config.h"
#include "core/data/converter_probe.h"
#include "core/fs/conversion_ops.h"
#include "core/tools/export_question.h"

namespace quendral {

// The program that carries out the operation.
ConvertTool conversion_tool(ConversionOpKind kind);
// "ffmpeg", "ImageMagick", "GDAL", "OpenSCAD", "KiCad".
std::string_view conversion_tool_name(ConvertTool tool);

ExportQuestion prepare_media_question(const PreviewConfig& config, const std::vector<std::filesystem::path>& items,
                                      const ConversionOp& op);

}  // namespace quendral
