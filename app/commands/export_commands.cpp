#include "app/commands/export_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "app/commands/selected_files.h"
#include "app/commands/tool_job.h"
#include "app/commands/tool_question.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_chord.h"
#include "core/config/key_display.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/state_file.h"
#include "core/tools/export_job.h"
#include "core/tools/export_question.h"
#include "core/tools/export_tool.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The export's own slot: a job of another kind that makes files runs beside it.
class ExportJob final : public ToolJob {
 public:
  using ToolJob::ToolJob;
};

Action export_action(ExportOp op) { return op == ExportOp::AdocPdf ? Action::AdocPdf : Action::DrawioExport; }

struct ExportPlanEvent {
  std::vector<fs::path> items;
  ExportOp op = ExportOp::DrawioPng;
  ExportQuestion answer;
};
bool is_final_event(const ExportPlanEvent&) { return true; }

// The plan's answer: the question whose yes starts the export, or the
// refusal with the way to the settings.
class ExportPlanJob final : public ChannelJob<ExportPlanEvent> {
 public:
  ExportPlanJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}
  // A newer plan took its place: its answer is not heard.
  void superseded() { end(); }

 protected:
  void on_final(App& app, ExportPlanEvent plan) override {
    open_tool_question(app, action_label(export_action(plan.op)), plan.answer,
                       tr(plan.op == ExportOp::AdocPdf ? "export.go_adoc" : "export.go_drawio"),
                       plan.op == ExportOp::AdocPdf ? "adoc_pdf" : "drawio_export",
                       [op = plan.op, items = plan.items](App& app) { start_export_job(app, op, items); });
  }
};

// The export's own work on its thread: what it does, told over the channel.
void export_job(Sender<ToolJobEvent> events, PreviewConfig config, ExportOp op, std::vector<fs::path> items,
                StopFlag stop) {
  ExportSinks sinks;
  sinks.started = [&events](std::size_t index) { (void)events.send(ToolStarted{index}); };
  sinks.status = [&events](const Message& line) { (void)events.send(ToolDetail{line}); };
  sinks.words = [](const Message& page) { return render(page); };
  std::vector<ExportOutcome> outcomes = export_files(config, op, items, stop, sinks);
  (void)events.send(ToolFinished{std::move(outcomes)});
}

// A second press stops the running export, whichever kind started it.
bool stopped_running_export(App& app) {
  ExportJob* job = app.jobs().find<ExportJob>();
  if (!job) return false;
  job->request_stop();
  app.input().status_line = tr("export.stopping");
  return true;
}

}  // namespace

void start_export_plan(App& app, ExportOp op, std::vector<fs::path> items) {
  // A new plan takes the place of one still being worked out.
  if (ExportPlanJob* earlier = app.jobs().find<ExportPlanJob>()) earlier->superseded();
  PreviewConfig config = app.looks().config.preview;
  app.jobs().start(std::make_unique<ExportPlanJob>(),
                   [config = std::move(config), op, items = std::move(items)](Sender<ExportPlanEvent> out) mutable {
                     ExportQuestion answer = prepare_export_question(config, items, op);
                     (void)out.send(ExportPlanEvent{std::move(items), op, std::move(answer)});
                   });
}

void start_export_job(App& app, ExportOp op, std::vector<fs::path> items) {
  if (app.jobs().find<ExportJob>()) return;
  ToolJobKind kind;
  kind.family = "export";
  kind.stop_action = export_action(op);
  // The image's use is noted in state.json, so that the tidy-up of unused
  // images leaves it; the tool is asked again with the settings of the end.
  kind.on_end = [&app, op] {
    const ExportTool tool = choose_export_tool(app.looks().config.preview, export_tool_key(op));
    if (const auto* container = std::get_if<ExportContainer>(&tool)) note_image_used(container->image);
  };
  auto slot = std::make_unique<ExportJob>(std::move(kind), items);
  StopFlag stop = *slot->stop();
  PreviewConfig config = app.looks().config.preview;
  ToolJob& job = app.jobs().start(std::move(slot), [config = std::move(config), op, items = std::move(items),
                                                    stop](Sender<ToolJobEvent> events) mutable {
    export_job(std::move(events), std::move(config), op, std::move(items), stop);
  });
  job.show_progress(app);
}

void adoc_pdf_command(App& app) {
  if (stopped_running_export(app)) return;
  std::vector<fs::path> documents = selected_files_that(app, is_asciidoc_file, "export.none_adoc");
  if (!documents.empty()) start_export_plan(app, ExportOp::AdocPdf, std::move(documents));
}

void drawio_export_command(App& app) {
  if (stopped_running_export(app)) return;
  std::vector<fs::path> diagrams = selected_files_that(app, is_drawio_file, "export.none_drawio");
  if (diagrams.empty()) return;
  modal::Menu menu;
  menu.title = action_label(Action::DrawioExport);
  menu.feature = "drawio_export";
  menu.hot_keys = true;
  for (ExportOp op : {ExportOp::DrawioPng, ExportOp::DrawioSvg, ExportOp::DrawioPdf}) {
    modal::MenuEntry row;
    row.key = std::to_string(static_cast<unsigned>(op));
    row.label = tr("export.op." + std::string(export_op_name(op)));
    row.on_choose = [op, diagrams](App& app) { start_export_plan(app, op, diagrams); };
    menu.entries.push_back(std::move(row));
  }
  app.screens().modal.emplace(std::move(menu));
}

}  // namespace quendral
