#include "app/jobs/place_summary_job.h"

#include <chrono>
#include <utility>

namespace quendral {

void place_summary_worker(PlaceExaminer examiner, Receiver<std::string> requests, Sender<PlaceSummary> results) {
  for (;;) {
    // A request or the closing of the channel ends the wait, so the worker
    // sleeps for as long as no place is asked for.
    std::string folder;
    RecvStatus got = requests.recv_for(folder, std::chrono::hours(1));
    if (got == RecvStatus::Closed) return;
    if (got == RecvStatus::Empty) continue;
    PlaceSummary summary;
    try {
      summary = examiner(folder);
    } catch (...) {
      summary = PlaceSummary{};  // an examination that fails leaves a plain place
    }
    summary.path = folder;
    if (!results.send(std::move(summary))) return;
  }
}

}  // namespace quendral
