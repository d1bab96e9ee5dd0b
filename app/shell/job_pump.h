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

  // The file-operation slot's own step: it drains the slot's channel itself
  // and applies the whole result. When set, it takes the place of `file_op`.
  std::function<void(App&)> file_op_step;
  // Run after the one-shot slots: empties each slot whose job ended without
  // its final event, and says so.
  std::function<void(App&)> closed_slots;
};

// The handlers the program starts with: the file-operation slot is served
// by the command layer's result step (progress, result text, undo entry,
// relisting, cursor), slots whose job vanished are emptied, and the other
// kinds are received and their slots emptied.
JobResultHandlers default_job_result_handlers();

struct PumpClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// One pass. `last_helper_state` is the run loop's cell for the search
// helper's index state.
void pump_job_results(App& app, std::uint8_t& last_helper_state, const JobResultHandlers& handlers,
                      const PumpClock& clock = {});

// The folder watch step on its own: the watch set follows the panels, the
// changes that came are gathered, and a due batch relists the panels whose
// folder changed.
void pump_folder_watch(App& app);

}  // namespace quendral
