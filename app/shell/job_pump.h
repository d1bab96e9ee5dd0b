#pragma once
// The job pump: once per run-loop iteration, and never waiting, it takes
// what background work has sent and applies it to the App. One-shot job
// slots get one try-receive per pass, the long-lived channels are drained,
// the folders the panels show are kept watched and relisted when they
// change, and every five seconds the window title is refreshed.
//
// What each kind of job's result does is given by JobResultHandlers, so the
// commands that start the jobs supply the code that applies their results.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/shell/job_events.h"

namespace quendral {

struct App;

struct JobResultHandlers {
  template <class Event>
  using Apply = std::function<void(App&, Event)>;

  Apply<AskModelCheckEvent> ask_check;
  Apply<AskAnswerEvent> ask_answer;
  Apply<PropertiesEvent> properties;
  Apply<FileOpEvent> file_op;
  // When set, serves the file-operation slot whole in each pass (its
  // progress, its end and a job that ended without one) instead of
  // `file_op` being handed one event.
  std::function<void(App&)> file_op_slot;
  Apply<SearchableEvent> searchable;
  Apply<SearchablePlanEvent> searchable_plan;
  Apply<MediaEvent> media;
  Apply<MediaPlanEvent> media_plan;
  Apply<EbookEvent> ebook;
  Apply<EbookPlanEvent> ebook_plan;
  Apply<ChecksumEvent> checksum;
  Apply<TranscriptionPlanEvent> transcription_plan;
  Apply<ExportEvent> export_job;
  Apply<ExportPlanEvent> export_plan;
  Apply<VirusScanEvent> virus_scan;
  Apply<VirusScanPlanEvent> virus_scan_plan;
  Apply<UpdateCheckEvent> update_check;
  Apply<FindResultBatch> find_results;
  // The command layer's own step for the dialogs that run jobs of their
  // own and for slots whose job ended without its final event; true when
  // anything on screen changed.
  std::function<bool(App&)> command_steps;
};

// The handlers the program starts with: the command layer serves the
// file-operation slot, the permissions dialog's runs and the slots whose job
// ended without its final event; the other kinds are received and their
// slots emptied.
JobResultHandlers default_job_result_handlers();

struct PumpClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// One pass. `last_helper_state` is the run loop's cell for the search
// helper's index state. True when anything arrived or a panel was listed
// again: what the screen shows may have changed.
bool pump_job_results(App& app, std::uint8_t& last_helper_state, const JobResultHandlers& handlers,
                      const PumpClock& clock = {});

// The folder watch step on its own: the watch set follows the panels, the
// changes that came are gathered, and a due batch relists the panels whose
// folder changed. True when a panel was listed again.
bool pump_folder_watch(App& app);

}  // namespace quendral
