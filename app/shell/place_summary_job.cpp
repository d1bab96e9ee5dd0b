#include "app/shell/place_summary_job.h"

#include <utility>

namespace quendral {

void place_summary_worker(const PlaceExaminer& examiner, PlaceSummaryQueue& queue) {
  for (;;) {
    std::string folder;
    if (queue.requests.try_recv(folder) != RecvStatus::Value) {
      queue.working.store(false);
      // A request sent after the look above, while the flag was still up,
      // started no worker: it is taken here.
      if (queue.requests.try_recv(folder) != RecvStatus::Value) return;
      queue.working.store(true);
    }
    PlaceSummary summary;
    try {
      summary = examiner(folder);
    } catch (...) {
      summary = PlaceSummary{};  // an examination that fails leaves a plain place
    }
    summary.path = folder;
    if (!queue.results.send(std::move(summary))) {
      queue.working.store(false);
      return;  // the cache is gone
    }
  }
}

}  // namespace quendral
