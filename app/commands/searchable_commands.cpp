#include "app/commands/searchable_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "app/commands/selected_files.h"
#include "app/commands/tool_job.h"
#include "app/commands/tool_question.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/base/ascii_case.h"
#include "core/extract/ocr_languages.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/find_program.h"
#include "core/platform/state_file.h"
#include "core/tools/searchable_pdf.h"
#include "core/tools/searchable_question.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The searchable copies' own slot: a job of another kind that makes files runs beside it.
class SearchableJob final : public ToolJob {
 public:
  using ToolJob::ToolJob;
};

struct SearchablePlanEvent {
  std::vector<fs::path> pdfs;
  ExportQuestion answer;
};
bool is_final_event(const SearchablePlanEvent&) { return true; }

// The plan's answer: the question whose yes starts the job, or the refusal
// with the way to the settings.
class SearchablePlanJob final : public ChannelJob<SearchablePlanEvent> {
 public:
  SearchablePlanJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}
  // A newer plan took its place: its answer is not heard.
  void superseded() { end(); }

 protected:
  void on_final(App& app, SearchablePlanEvent plan) override {
    open_tool_question(app, action_label(Action::SearchablePdf), plan.answer, tr("searchable.go"), "searchable_pdf",
                       [pdfs = plan.pdfs](App& app) { start_searchable_job(app, pdfs); });
  }
};

bool is_pdf_name(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && ascii_lower(name.substr(dot + 1)) == "pdf";
}

// English always, and the interface's language where tesseract has it.
std::string ocr_languages_for(bool in_container) {
  if (in_container) {
    const std::vector<std::string> candidates{"eng", ocr_language_for_ui()};
    std::string joined;
    for (const std::string& code : container_ocr_languages(candidates)) joined += (joined.empty() ? "" : "+") + code;
    return joined.empty() ? std::string("eng") : joined;
  }
  if (std::optional<fs::path> tesseract = find_program("tesseract")) return installed_ocr_languages(*tesseract);
  return "eng";
}

// The job's own work on its thread, told over the channel.
void searchable_job(Sender<ToolJobEvent> events, PreviewConfig config, std::vector<fs::path> pdfs, StopFlag stop) {
  SearchableSinks sinks;
  sinks.started = [&events](std::size_t index) { (void)events.send(ToolStarted{index}); };
  sinks.status = [&events](const Message& line) { (void)events.send(ToolDetail{line}); };
  sinks.languages = ocr_languages_for;
  std::vector<Result<fs::path>> made = make_pdfs_searchable(config, pdfs, stop, sinks);
  ToolFinished finished;
  for (Result<fs::path>& one : made) {
    if (one) finished.outcomes.emplace_back(std::vector<fs::path>{std::move(*one)});
    else finished.outcomes.emplace_back(std::move(one).error());
  }
  (void)events.send(std::move(finished));
}

}  // namespace

void searchable_pdf_command(App& app) {
  if (SearchableJob* job = app.jobs().find<SearchableJob>()) {
    job->request_stop();
    app.input().status_line = tr("searchable.stopping");
    return;
  }
  std::vector<fs::path> pdfs = selected_files_that(app, is_pdf_name, "searchable.none");
  if (pdfs.empty()) return;
  // A new plan takes the place of one still being worked out.
  if (SearchablePlanJob* earlier = app.jobs().find<SearchablePlanJob>()) earlier->superseded();
  PreviewConfig config = app.looks().config.preview;
  app.jobs().start(std::make_unique<SearchablePlanJob>(),
                   [config = std::move(config), pdfs = std::move(pdfs)](Sender<SearchablePlanEvent> out) mutable {
                     ExportQuestion answer = prepare_searchable_question(config, pdfs);
                     (void)out.send(SearchablePlanEvent{std::move(pdfs), std::move(answer)});
                   });
}

void start_searchable_job(App& app, std::vector<fs::path> pdfs) {
  if (app.jobs().find<SearchableJob>()) return;
  ToolJobKind kind;
  kind.family = "searchable";
  kind.stop_action = Action::SearchablePdf;
  // The image's use is noted in state.json, so that the tidy-up of unused
  // images leaves it; the tool is asked again with the settings of the end.
  kind.on_end = [&app] {
    const OcrTool tool = choose_ocr_tool(app.looks().config.preview);
    if (const auto* container = std::get_if<ExportContainer>(&tool)) note_image_used(container->image);
  };
  auto slot = std::make_unique<SearchableJob>(std::move(kind), pdfs);
  StopFlag stop = *slot->stop();
  PreviewConfig config = app.looks().config.preview;
  ToolJob& job = app.jobs().start(std::move(slot), [config = std::move(config), pdfs = std::move(pdfs),
                                                    stop](Sender<ToolJobEvent> events) mutable {
    searchable_job(std::move(events), std::move(config), std::move(pdfs), stop);
  });
  job.show_progress(app);
}

}  // namespace quendral
