/*
 * Prepares a virus scan and asks before it starts. The command gathers the targets from the active
 * panel and starts a job that plans the scan away from the key handling. The job's single event
 * brings back the plan together with its targets, and becomes either a message with the refusal or
 * a question. Only a yes to that question calls start_virus_scan, with the same targets that were
 * planned.
 */
#include "app/virus_scan/virus_scan_command.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/screen_actions.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/virus_scan/virus_scan_job.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_class.h"
#include "core/places/place_registry.h"
#include "core/tools/virus_scan.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The targets travel with the plan, so the question and the scan speak of the same list even if
// the panel's selection has changed meanwhile.
struct VirusPlanEvent {
  std::vector<fs::path> targets;
  VirusScanPlan plan;
};
// One event is all this job sends, so it goes straight to on_final.
bool is_final_event(const VirusPlanEvent&) { return true; }

// A path such as / or one ending in a slash has no file name and is shown whole.
std::string shown_name(const fs::path& p) { return p.filename().empty() ? p.string() : p.filename().string(); }

bool is_folder(const fs::path& p) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder; a path that can't be read does
  // not.
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The question before the scan: what it reads, how ClamAV runs, and the
// database fetched first when it is missing or old.
std::string question_text(const std::vector<fs::path>& targets, const VirusScanPlan& plan) {
  const std::string n = std::to_string(plan.files);
  std::string text;
  if (targets.size() == 1 && is_folder(targets.front()))
    text = tr("viruses.confirm_folder", {{"name", shown_name(targets.front())}, {"n", n}});
  else if (targets.size() == 1)
    text = tr("viruses.confirm_one", {{"name", shown_name(targets.front())}});
  else
    text = tr("viruses.confirm_many", {{"n", n}});
  text += "\n\n" + tr("viruses.sealed", {{"runtime", plan.runtime}});
  if (plan.update_first) text += "\n" + tr("viruses.update_first");
  return text;
}

// The preparation's answer: the question whose yes starts the scan, or the
// refusal with the way to the settings.
class VirusPlanJob final : public ChannelJob<VirusPlanEvent> {
 public:
  VirusPlanJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}
  void superseded() { end(); }

 protected:
  void on_final(App& app, VirusPlanEvent event) override {
    const std::string title = action_label(Action::ScanViruses);
    if (event.plan.refusal) {
      // The key is left empty in the text when none is bound to the settings.
      const std::string key = terminal_key_of_action(app.looks().config.keys, Action::Settings).value_or("");
      open_job_dialog(app.screens().modal, app.screens().pending, modal::Message(
          title, render(*event.plan.refusal) + "\n\n" + tr("searchable.settings_key", {{"key", key}})));
      return;
    }
    // The answer comes after this event is gone, so the question holds its own copy of the
    // targets.
    modal::Confirmation ask(title, question_text(event.targets, event.plan),
                            [targets = event.targets](App& app) { start_virus_scan(app, targets); });
    ask.yes_verb = tr("viruses.go");
    ask.shows_plan = true;
    ask.feature = "virus_scan";
    open_job_dialog(app.screens().modal, app.screens().pending, std::move(ask));
  }
};

}  // namespace

void scan_viruses_command(App& app) {
  // Comes before the look at the panel, so a running scan can be stopped from any place.
  if (stop_running_virus_scan(app)) return;
  const Panel& panel = app.panels().active_panel();
  if (panel.path.empty() || classify_place(panel.path) != PlaceClass::Plain) {
    app.input().status_line = tr("viruses.none");
    return;
  }
  std::vector<fs::path> targets;
  // The parent row is no target of its own.
  for (fs::path& p : selected_paths(panel))
    if (p.has_filename() && p.filename() != "..") targets.push_back(std::move(p));
  // With nothing usable selected, as with the cursor on the parent row, the panel's whole folder
  // is scanned.
  if (targets.empty()) targets.push_back(panel.path);
  // Pressed again while a plan is being made, the command ends the earlier preparation in favour
  // of the new one.
  if (VirusPlanJob* earlier = app.jobs().find<VirusPlanJob>()) earlier->superseded();
  // The work gets its own copy of the settings and does not reach into the app.
  PreviewConfig preview = app.looks().config.preview;
  app.jobs().start(std::make_unique<VirusPlanJob>(),
                   [preview = std::move(preview), targets = std::move(targets)](Sender<VirusPlanEvent> out) mutable {
                     // Nothing sets this flag: the preparation runs to its end.
                     StopFlag never;
                     // The plan must be made before the targets are moved into the event.
                     VirusScanPlan plan = plan_virus_scan(preview, targets, never);
                     (void)out.send(VirusPlanEvent{std::move(targets), std::move(plan)});
                   });
}

void add_virus_scan_actions() { add_action_handler(Action::ScanViruses, scan_viruses_command); }

}  // namespace quendral
