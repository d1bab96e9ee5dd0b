#pragma once
// The thread body of the place-summary cache's worker: it examines each
// folder it is asked about and sends the summary back, sleeping while
// nothing is asked, until the request channel closes.

#include <string>

#include "app/ui/place_summary.h"
#include "core/base/channel.h"

namespace quendral {

void place_summary_worker(PlaceExaminer examiner, Receiver<std::string> requests, Sender<PlaceSummary> results);

}  // namespace quendral
