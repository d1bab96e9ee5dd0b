/*
 * Builds the checksum job with its traits and label, and gives the check body that sends one final
 * error event.
 */
#include "app/jobs/checksum_job.h"

#include <utility>

#include "app/ui/action_label.h"

namespace quendral {

// The base is initialised before `info`, so the label is read from `what` before the move.
ChecksumJob::ChecksumJob(SumsJobInfo what)
    : ChannelJob(JobTraits{.writes_files = true, .stoppable = true},
                 action_label(what.action.value_or(Action::MakeChecksums))),
      info(std::move(what)) {}

void checksum_check_not_ready(Sender<ChecksumEvent> events, std::filesystem::path, StopFlag) {
  events.send(ChecksumEvent{SumsVerified{Error::message("sums.check_not_ready")}});
}

}  // namespace quendral
