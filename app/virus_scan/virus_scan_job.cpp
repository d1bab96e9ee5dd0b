/*
 * Runs the scan as a registered job and brings its outcome back to the screen. The work function
 * sends progress texts while it runs and one last event, done or failed. The job turns progress
 * into a status line with the seconds passed, refreshed on each pass. The last event marks the
 * files found in the panels and opens the results dialog, or tells in a message or on the status
 * line how it ended. Stopping only sets a flag; the job stays until its last event comes.
 */
#include "app/virus_scan/virus_scan_job.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "app/commands/details_dialog.h"
#include "app/commands/tool_job.h"
#include "app/dialogs/message.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/virus_scan/virus_results_dialog.h"
#include "app/virus_scan/virus_scan_report.h"
#include "core/config/action.h"
#include "core/fs/quarantine.h"
#include "core/i18n/plural.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/tools/virus_scan.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

struct ScanProgress {
  Message text;
};
struct ScanDone {
  VirusScanOutcome outcome;
};
struct ScanFailed {
  Error error;
};
using VirusScanEvent = std::variant<ScanProgress, ScanDone, ScanFailed>;
// Progress alone is not final. on_event and on_final rely on this when they take a kind out of the
// variant without asking.
bool is_final_event(const VirusScanEvent& e) { return !std::holds_alternative<ScanProgress>(e); }

// The found files become the only marks of a panel that lists one of them.
void mark_found(App& app, const VirusScanOutcome& outcome) {
  for (std::size_t side = 0; side < 2; ++side) {
    Panel& panel = app.panels()[side];
    std::set<std::string> marks;
    std::uint64_t size = 0;
    for (const PanelEntry& e : panel.entries) {
      if (e.is_parent_row()) continue;
      const fs::path path(e.path());
      // Paths are compared by component, so doubled slashes make no difference. Only the found
      // file's own row matches, not a folder further up that holds it.
      const bool found = std::any_of(outcome.found.begin(), outcome.found.end(), [&](const VirusFinding& f) {
        return std::equal(f.path.begin(), f.path.end(), path.begin(), path.end());
      });
      if (!found) continue;
      marks.insert(e.path());
      if (e.is_dir) {
        // A folder adds the size already worked out for it, or 0 when there is none.
        auto it = panel.folder_sizes.find(e.path());
        size += it == panel.folder_sizes.end() ? 0 : it->second;
      } else {
        size += e.size;
      }
    }
    // A panel that lists none of the found files keeps the marks it had.
    if (marks.empty()) continue;
    // Marks and their total size are replaced together, or the panel would show the sum of the old
    // marks.
    panel.marks = std::move(marks);
    panel.marked_size = size;
  }
}

class VirusScanJob final : public ChannelJob<VirusScanEvent> {
 public:
  VirusScanJob()
      : ChannelJob(JobTraits{.writes_files = true, .stoppable = true, .drains = true},
                   action_label(Action::ScanViruses)),
        status_(tr("viruses.busy_start")),
        started_at_(std::chrono::steady_clock::now()) {}

  // Puts the present line on the status line and returns whether that changed it. Called within
  // the same second with the same status, it builds an equal line and returns false.
  bool show_progress(App& app) {
    const auto elapsed = std::chrono::steady_clock::now() - started_at_;
    const long long seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    const std::string tail = stop_requested()
                                 ? tr("searchable.stopping")
                                 : tr("searchable.stop_key", {{"key", stop_key_text(app, Action::ScanViruses, false)}});
    std::string line = status_ + ", " + std::to_string(seconds) + " s \u00b7 " + tail;
    std::optional<std::string>& shown = app.input().status_line;
    bool changed = false;
    // Writes only over an empty line or the job's own last one. After "4 s" comes "5 s", but a
    // message another command has put there stays until it is cleared.
    if ((!shown || shown->empty() || *shown == last_line_) && shown != line) {
      shown = line;
      changed = true;
    }
    last_line_ = std::move(line);
    return changed;
  }

 protected:
  void on_event(App&, VirusScanEvent event) override { status_ = render(std::get<ScanProgress>(event).text); }
  bool on_pass(App& app) override { return show_progress(app); }

  void on_final(App& app, VirusScanEvent event) override {
    // Takes the progress away first, since the branches that open a dialog write no status line of
    // their own.
    app.input().status_line.reset();
    if (auto* failed = std::get_if<ScanFailed>(&event)) {
      // Once a stop was asked for, any failure is told as stopped. A scan that still finished
      // arrives as done and shows its results all the same.
      if (stop_requested() || failed->error.is_stopped()) {
        app.input().status_line = tr("viruses.stopped");
        return;
      }
      open_job_dialog(app.screens().modal, app.screens().pending, show_details_dialog(tr("viruses.failed"), render(failed->error)));
      return;
    }
    VirusScanOutcome& outcome = std::get<ScanDone>(event).outcome;
    // Must come before the paths are moved into the view below, as the marks are matched against
    // them.
    mark_found(app, outcome);
    std::vector<std::string> report = virus_scan_report_text(outcome);
    if (!outcome.found.empty()) {
      VirusResultsView view;
      view.files_scanned = outcome.scanned;
      view.report_lines = std::move(report);
      // Without a folder here, the dialog's key for quarantine has no effect.
      view.quarantine_dir = quarantine_dir();
      for (VirusFinding& f : outcome.found) view.found.push_back({std::move(f.path), std::move(f.signature), f.identity});
      view.choices.assign(view.found.size(), 0);
      open_job_dialog(app.screens().modal, app.screens().pending, modal::VirusFindings(std::move(view)));
      return;
    }
    std::string message;
    // Files read and nothing found is clean. With nothing read, it matters whether there was
    // anything to read: 0 listed and 0 left out means no files, 0 listed and 3 left out means
    // nothing was scanned.
    if (outcome.scanned > 0)
      message = tr("viruses.clean", {{"n", localize_digits(std::to_string(outcome.scanned))}});
    else if (outcome.listed == 0 && outcome.left_out == 0)
      message = tr("viruses.no_files");
    else
      message = tr("viruses.nothing_scanned");
    // The report is empty only when files were scanned, so a scan that read none always ends in a
    // dialog.
    if (report.empty()) {
      app.input().status_line = message;
      return;
    }
    std::string body = message + ".\n";
    for (const std::string& line : report) body += "\n" + line;
    open_job_dialog(app.screens().modal, app.screens().pending, modal::Message(action_label(Action::ScanViruses), body));
  }

 private:
  std::string status_;
  // The line last built, by which show_progress knows its own text on the status line.
  std::string last_line_;
  // A steady clock, so setting the system's time does not disturb the seconds.
  std::chrono::steady_clock::time_point started_at_;
};

// The scan's own work on its thread.
void virus_scan_job(Sender<VirusScanEvent> events, PreviewConfig preview, std::vector<fs::path> targets, StopFlag stop) {
  VirusScanSinks sinks;
  // Holds the sender by reference, so the sinks must not be used after this function returns.
  sinks.progress = [&events](const Message& text) { (void)events.send(ScanProgress{text}); };
  Result<VirusScanOutcome> outcome = run_virus_scan(preview, targets, stop, sinks);
  // Sent once the scan has returned, so no progress follows the final event.
  if (!outcome) (void)events.send(ScanFailed{std::move(outcome).error()});
  else (void)events.send(ScanDone{std::move(outcome).value()});
}

}  // namespace

void start_virus_scan(App& app, std::vector<fs::path> targets) {
  // One scan at a time: a second start, as from a question answered late, does nothing.
  if (app.jobs().find<VirusScanJob>()) return;
  auto slot = std::make_unique<VirusScanJob>();
  // Taken before the slot is moved into the registry, after which it is empty.
  StopFlag stop = *slot->stop();
  PreviewConfig preview = app.looks().config.preview;
  VirusScanJob& job = app.jobs().start(std::move(slot), [preview = std::move(preview), targets = std::move(targets),
                                                         stop](Sender<VirusScanEvent> events) mutable {
    virus_scan_job(std::move(events), std::move(preview), std::move(targets), stop);
  });
  // Shows the line at once instead of waiting for the next pass.
  job.show_progress(app);
}

bool stop_running_virus_scan(App& app) {
  VirusScanJob* job = app.jobs().find<VirusScanJob>();
  if (!job) return false;
  job->request_stop();
  // Changes the line to its stopping text right away, though the scan may take a while to end.
  job->show_progress(app);
  return true;
}

}  // namespace quendral
