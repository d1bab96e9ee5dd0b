#pragma once
// The thread body of the place-summary cache's worker: it examines each
// folder asked for and sends the summary back until no request waits, then
// ends; the cache starts it again with the next request. Two may overlap
// for a moment; each takes its own requests.

#include <atomic>
#include <string>

#include "app/shell/place_summary.h"
#include "core/base/channel.h"

namespace quendral {

// What the cache and its worker share.
struct PlaceSummaryQueue {
  Receiver<std::string> requests;  // taken by the worker only
  Sender<PlaceSummary> results;
  std::atomic<bool> working{false};  // a worker runs or is about to
};

// Runs with `working` set; clears it at its end.
void place_summary_worker(const PlaceExaminer& examiner, PlaceSummaryQueue& queue);

}  // namespace quendral
