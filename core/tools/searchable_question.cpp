/*
 * Builds the question shown before the job, or the reason it cannot run, from the same tool choice
 * the job makes. It writes nothing: the copy's name is only looked up, and the job looks it up
 * again, so another file appearing in between can change it.
 */
#include "core/tools/searchable_question.h"

#include "core/tools/image_reference.h"
#include "core/tools/searchable_pdf.h"
#include "core/text/control_pictures.h"

namespace quendral {

namespace fs = std::filesystem;

ExportQuestion prepare_searchable_question(const PreviewConfig& config, const std::vector<fs::path>& pdfs) {
  const OcrTool tool = choose_ocr_tool(config);
  if (const auto* off = std::get_if<ExportUnavailable>(&tool)) return {std::nullopt, off->why};
  // The copy's name keeps the PDF's bytes; both are shown as names are.
  Message confirm =
      pdfs.size() == 1
          ? Message("searchable.confirm_one",
                    {{"target", control_pictures(searchable_copy_name(pdfs.front()).filename().native())},
                     {"name", control_pictures(pdfs.front().filename().native())}})
          : Message("searchable.confirm_many", {{"n", std::to_string(pdfs.size())}});
  // Stands for an installed program and is replaced for a container. The sentence shows the image
  // without its digest, while container_run_sentence gets the full reference.
  Message runs("searchable.runs_local");
  if (const auto* container = std::get_if<ExportContainer>(&tool))
    runs = container_run_sentence(
        Message("searchable.runs_container", {{"runtime", std::string(container->runtime.name)},
                                              {"image", std::string(image_ref_without_digest(container->image))}}),
        container->runtime, container->image);
  return {Message("export.question", {message_arg("confirm", std::move(confirm)), message_arg("runs", std::move(runs))}),
          std::nullopt};
}

}  // namespace quendral
