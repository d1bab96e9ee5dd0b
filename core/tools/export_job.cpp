/*
 * Runs one export over a list of inputs with a tool chosen once for all of them. export_one takes
 * an input through the probe, the pull, the work folder, the exporter of its kind and the placing,
 * and returns at the first step that fails. That failure becomes the input's outcome and the loop
 * goes on with the next.
 */
#include "core/tools/export_job.h"


#include "core/tools/adoc_export.h"
#include "core/tools/container_images.h"
#include "core/tools/export_results.h"
#include "core/tools/image_pull_progress.h"
#include "core/tools/image_reference.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

ExportOutcome export_one(const fs::path& input, ExportOp op, const ExportTool& tool, const PreviewConfig& config,
                         const StopFlag& stop,
                         const ExportSinks& sinks) {
  // Comes first because it is cheap: a folder that cannot be written is found before an image is
  // pulled or a tool started.
  if (Status probed = probe_export_target(input, op); !probed) return std::move(probed).error();
  // Asked again for each input, so after a failed pull the next input makes a new attempt.
  if (const auto* container = std::get_if<ExportContainer>(&tool))
    if (Status pulled = pull_image_showing_progress(container->runtime.path, container->image, stop, sinks.status); !pulled)
      return std::move(pulled).error();
  Result<fs::path> work = export_work_folder();
  if (!work) return std::move(work).error();
  // The lambda brings every way out of the steps back to the removal of the work folder, and the
  // results are placed before that folder goes.
  ExportOutcome outcome = [&]() -> ExportOutcome {
    Result<std::vector<MadeFile>> made =
        op == ExportOp::AdocPdf ? export_adoc_file(input, tool, *work, config, stop, sinks.status)
                                : export_drawio_file(input, tool, *work, op, stop, sinks.status, sinks.words);
    if (!made) return std::move(made).error();
    return place_export_results(input, op, *made, stop);
  }();
  remove_tree_quietly(*work);
  return outcome;
}

}  // namespace

Message export_pull_status(const std::string& image, const std::string& line) { return image_pull_status(image, line); }

std::vector<ExportOutcome> export_files(const PreviewConfig& config, ExportOp op, const std::vector<fs::path>& inputs,
                                        const StopFlag& stop, const ExportSinks& sinks) {
  const ExportTool tool = choose_export_tool(config, export_tool_key(op));
  // One outcome whatever the number of inputs, so a caller must not take the size of the list for
  // the number of inputs handled.
  if (const auto* off = std::get_if<ExportUnavailable>(&tool)) return {Error::message(off->why)};
  std::vector<ExportOutcome> outcomes;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (stop.requested()) break;
    // Called without a test for an empty function, so the caller has to set `started`.
    sinks.started(i);
    outcomes.push_back(export_one(inputs[i], op, tool, config, stop, sinks));
  }
  return outcomes;
}

}  // namespace quendral
