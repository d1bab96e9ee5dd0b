#pragma once
// One draw.io file exported in the work folder: the diagram taken out of
// the input (its copy inside a draw.io PNG or SVG included) into "in", and
// draw.io run in its container on an X frame buffer without network, with
// every request it would make sent to a closed port. It sees "in"
// read-only and writes into "out": one file for a PDF or a one-page
// diagram, one per page otherwise.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/tools/export_names.h"
#include "core/tools/export_results.h"
#include "core/tools/export_tool.h"
#include "core/tools/tool_runs.h"

namespace quendral {

// The tool's status lines, as they come.
using ExportStatusSink = std::function<void(const Message&)>;
// Turns a page's name into words (a page without a name of its own is
// "Page {n}" in the user's language).
using PageWords = std::function<std::string(const Message&)>;

Result<std::vector<MadeFile>> export_drawio_file(const std::filesystem::path& input, const ExportTool& tool,
                                                 const std::filesystem::path& work, ExportOp op, const StopFlag& stop,
                                                 const ExportStatusSink& status, const PageWords& words);

// The container run of draw.io on `input_copy` writing into `output_folder`.
// Only a container: an installed draw.io is refused.
Result<ToolCommand> drawio_command(const ExportTool& tool, const std::filesystem::path& input_copy,
                                   const std::filesystem::path& output_folder, const std::vector<std::string>& args);

// A path of the output folder as the tool sees it: "/out/…" in a container.
std::string export_output_arg(const ExportTool& tool, const std::filesystem::path& path,
                              const std::filesystem::path& output_folder);

}  // namespace quendral
