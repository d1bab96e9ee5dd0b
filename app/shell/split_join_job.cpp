/*
 * Runs the split or the join to its end on the calling thread, passing progress into the channel
 * on the way, and sends its result, whatever it is, as the last event.
 */
#include "app/shell/split_join_job.h"

#include <utility>

#include "app/shell/checksum_job.h"

namespace quendral {

void split_file_job(Sender<ChecksumEvent> events, std::filesystem::path path, std::uint64_t part_size,
                    StopFlag stop) {
  auto parts = split_file(path, part_size, stop, progress_to(events));
  send_final(events, SplitDone{std::move(parts)});
}

void join_parts_job(Sender<ChecksumEvent> events, std::filesystem::path first_part, bool replace, StopFlag stop) {
  auto joined = join_parts(first_part, replace, stop, progress_to(events));
  send_final(events, JoinDone{std::move(joined)});
}

}  // namespace quendral
