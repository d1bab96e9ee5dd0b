#pragma once
// One conversion of one file into a fresh work folder: the tool's image made
// present when it runs in a container, its command line built (the input
// seen read-only, the work folder the one place it writes), the run watched
// under the job's stop flag with its progress reported, and the result
// accepted only when it is a regular file named "out.EXT" there.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/data/converter_probe.h"
#include "core/fs/conversion_ops.h"
#include "core/tools/timed_tool_run.h"

namespace quendral {

// The result's path (work_folder/out.TARGET), or the error to show.
// `choice` runs installed or in a container (never an unavailable one);
// `total_seconds` is the input's length when known (or once learned), for
// the percentages.
Result<std::filesystem::path> run_converter(const ConverterChoice& choice, const ConversionOp& op,
                                            const std::filesystem::path& input,
                                            const std::filesystem::path& work_folder, const std::string& target,
                                            const WorkLength& total_seconds, const StopFlag& stop,
                                            const ToolEventSink& on_event);

// The input's file name as a container may see it alone: ASCII letters,
// digits, "-", "." and "_" kept, every other character (each byte that is
// not UTF-8 one) "_"; an "f" put in front when anything changed or it
// begins with "-".
std::string container_file_name(const std::string& file_name);

}  // namespace quendral
