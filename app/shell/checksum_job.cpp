/*
 * Runs the checksum work on the calling thread, streaming progress and then sending the list or
 * its failure as the closing event.
 */
#include "app/shell/checksum_job.h"

#include <utility>

#include "app/shell/loop_wake.h"

namespace quendral {

// The sink holds a reference, so the sender must outlive it; both jobs own theirs as a parameter.
ProgressSink progress_to(Sender<ChecksumEvent>& events) {
  return [&events](const ChecksumProgress& progress) { events.send(ChecksumEvent{progress}); };
}

void send_final(Sender<ChecksumEvent>& events, ChecksumEvent final_event) {
  // Sent before the wake, so the loop finds the event waiting.
  events.send(std::move(final_event));
  wake_run_loop();
}

void make_checksums_job(Sender<ChecksumEvent> events, std::filesystem::path folder,
                        std::vector<std::filesystem::path> items, ChecksumAlgo algo, StopFlag stop) {
  auto made = make_checksum_list(folder, items, algo, stop, progress_to(events));
  send_final(events, SumsMade{std::move(made)});
}

void verify_checksums_job(Sender<ChecksumEvent> events, std::filesystem::path list, StopFlag stop) {
  auto checked = verify_checksum_list(list, stop, progress_to(events));
  send_final(events, SumsVerified{std::move(checked)});
}

}  // namespace quendral
