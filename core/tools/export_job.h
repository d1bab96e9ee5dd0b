#pragma once
// The export's work, input by input: the tool chosen, the target folder
// probed, the image pulled when it is missing, the per-kind steps run in a
// private work folder, and what they made placed beside the input. Every
// failure belongs to its input; only a tool that cannot run ends the whole
// export at once. A stop ends it before the next input.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/tools/drawio_export.h"
#include "core/tools/export_names.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

// One input's outcome: the paths placed beside it, in page order.
using ExportOutcome = Result<std::vector<std::filesystem::path>>;

struct ExportSinks {
  std::function<void(std::size_t index)> started;  // work on input `index` begins
  ExportStatusSink status;                        // a pull's progress, a line of the tool
  PageWords words;
};

// The outcomes of the inputs handled, in order: one per input, fewer after
// a stop, and a single one when the tool cannot run.
std::vector<ExportOutcome> export_files(const PreviewConfig& config, ExportOp op,
                                        const std::vector<std::filesystem::path>& inputs, const StopFlag& stop,
                                        const ExportSinks& sinks);

// The status of an image pull: "Pulling {image}…" and the pull's line.
Message export_pull_status(const std::string& image, const std::string& line);

}  // namespace quendral
