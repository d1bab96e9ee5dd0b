#pragma once
// One AsciiDoc document made into a PDF by Asciidoctor PDF in the work
// folder: the document goes in on the tool's standard input and the PDF
// comes back on its standard output; the tool runs in the "server" safe
// mode with the document's own folder as its base, so that includes and
// pictures come from there alone. An installed tool works on a bounded copy
// of that folder (no hidden files, no links, four levels, 2,000 files,
// 256 MiB); a container sees the folder itself, read-only.

#include <filesystem>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/tools/drawio_export.h"
#include "core/tools/export_results.h"
#include "core/tools/export_tool.h"

namespace quendral {

// Its diagrams are drawn first (adoc_diagrams.h) with the `config` given.
Result<std::vector<MadeFile>> export_adoc_file(const std::filesystem::path& input, const ExportTool& tool,
                                               const std::filesystem::path& work, const PreviewConfig& config,
                                               const StopFlag& stop, const ExportStatusSink& status);

// Copies the document's folder into `target` within the bounds above;
// what does not fit is left out. Fails only when a folder of the copy
// cannot be made.
Status copy_document_folder(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quendral
