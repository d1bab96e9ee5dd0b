/*
 * Puts together the text to confirm before an export. The tool is chosen first, as one that cannot
 * run makes a refusal and ends the matter; then come what is written and how the tool runs, as
 * messages nested in one question. container_run_sentence serves the question for e-books as well.
 */
#include "core/tools/export_question.h"

#include "core/base/utf8.h"
#include "core/tools/container_images.h"
#include "core/tools/export_tool.h"
#include "core/tools/image_reference.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// File names may hold any bytes, and a message is to be shown, so the name is made valid UTF-8
// first.
std::string last_component(const fs::path& p) { return to_valid_utf8(p.filename().native()); }

}  // namespace

// An image whose size can be read is on the machine, and `runs` comes back unchanged; otherwise
// the sentence about the pull is joined to it.
Message container_run_sentence(const Message& runs, const ContainerRuntime& runtime, const std::string& image) {
  if (container_image_size(runtime.path, image)) return runs;
  const std::string shown(image_ref_without_digest(image));
  // The wording without a size stands unless sizes are known for this image; then the first of the
  // pair is shown.
  Message pull("convert.first_run_pulls", {{"image", shown}});
  if (auto sizes = known_image_sizes(image))
    pull = Message("convert.first_run_pulls_large", {{"image", shown}, message_arg("size", format_megabytes(sizes->first))});
  return Message("export.run_with_pull", {message_arg("runs", runs), message_arg("pull", std::move(pull))});
}

// `items` must not be empty: any count but more than one leads to the wording for a single input,
// and for AsciiDoc that takes the first item.
ExportQuestion prepare_export_question(const PreviewConfig& config, const std::vector<fs::path>& items, ExportOp op) {
  const ExportTool tool = choose_export_tool(config, export_tool_key(op));
  if (const auto* off = std::get_if<ExportUnavailable>(&tool)) return {std::nullopt, off->why};
  const std::string n = std::to_string(items.size());
  const std::string name = items.size() == 1 ? last_component(items.front()) : std::string();
  Message confirm;
  if (op == ExportOp::AdocPdf) {
    // The target named here is what is free now; the export looks again when it places the result,
    // so the final name can differ.
    confirm = items.size() > 1
                  ? Message("export.confirm_adoc_many", {{"n", n}})
                  : Message("export.confirm_adoc_one",
                            {{"target", last_component(export_output_path(items.front(), op, std::nullopt))},
                             {"name", name}});
  } else {
    // Gives a key such as "export.op.drawio_png", which is nested as a message of its own.
    const Message format("export.op." + std::string(export_op_name(op)));
    confirm = items.size() > 1 ? Message("export.confirm_drawio_many", {{"n", n}, message_arg("format", format)})
                               : Message("export.confirm_drawio_one", {{"name", name}, message_arg("format", format)});
  }
  Message runs;
  if (const auto* local = std::get_if<ExportLocal>(&tool)) {
    runs = Message("export.runs_local", {{"program", last_component(local->program)}});
  } else {
    const auto& container = std::get<ExportContainer>(tool);
    // The shortened image name is only for the reader; the full reference goes along for the look
    // whether the image is there.
    runs = container_run_sentence(
        Message("export.runs_container", {{"runtime", std::string(container.runtime.name)},
                                          {"image", std::string(image_ref_without_digest(container.image))}}),
        container.runtime, container.image);
  }
  return {Message("export.question", {message_arg("confirm", std::move(confirm)), message_arg("runs", std::move(runs))}),
          std::nullopt};
}

}  // namespace quendral
