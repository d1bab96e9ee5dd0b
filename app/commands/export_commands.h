#pragma once
// Exporting draw.io diagrams and AsciiDoc documents: the commands that pick
// the files (and for diagrams ask for the format),
// the plan that works out how the tool would run and opens the question,
// and the export job the answer starts. The command's key pressed while an
// export runs stops it.

#include <filesystem>
#include <vector>

#include "core/tools/export_names.h"

namespace quendral {

struct App;

// The action drawio_export: the marked draw.io files (or the one under the
// cursor), then the menu of formats.
void drawio_export_command(App& app);

// The action adoc_pdf: the marked AsciiDoc documents (or the one under the
// cursor), each to a PDF.
void adoc_pdf_command(App& app);

// The plan of an export of `items` as `op`: its answer opens the question,
// or the refusal with the way to the settings.
void start_export_plan(App& app, ExportOp op, std::vector<std::filesystem::path> items);

// The export itself, on its own thread; its progress shows at once.
void start_export_job(App& app, ExportOp op, std::vector<std::filesystem::path> items);

}  // namespace quendral
