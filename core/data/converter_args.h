#pragma once
// The command lines of the converters that run one program on one file:
// ffmpeg for video and sound, ImageMagick's magick for pictures. Arguments
// are handed over one by one, never through a shell.

#include <filesystem>
#include <string>
#include <vector>

#include "core/data/converter_probe.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

// The arguments of `tool` (ffmpeg or ImageMagick) for `op`. `input` and
// `output` are the names the program sees; `host_input` is the input on
// this machine, whose extension decides ImageMagick's reading of layers.
std::vector<std::string> converter_args(ConvertTool tool, const ConversionOp& op, const std::string& input,
                                        const std::string& output, const std::filesystem::path& host_input);

}  // namespace quendral
