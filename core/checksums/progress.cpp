/*
 * Rations progress reports by time: only a report that passes moves the remembered time, so
 * refused ones never postpone the next.
 */
#include "core/checksums/progress.h"

namespace quendral {

bool ProgressThrottle::pass(Clock::time_point now) {
  if (now < last_ || now - last_ < kInterval) return false;
  last_ = now;
  return true;
}

void send_progress_throttled(ProgressThrottle& throttle, const ProgressSink& sink, const ChecksumProgress& progress) {
  if (sink && throttle.pass()) sink(progress);
}

}  // namespace quendral
