#pragma once
// The checksum, split and join job as the job registry keeps it: one at a
// time, it writes files (quitting waits for it) and it can be stopped. And
// the thread body of the check of a checksum list.

#include <filesystem>

#include <optional>
#include <string>

#include "app/jobs/checksum_events.h"
#include "app/jobs/jobs.h"
#include "core/base/channel.h"
#include "core/base/stop.h"
#include "core/config/action.h"

namespace quendral {

// What the starter records about the running job.
struct SumsJobInfo {
  SumsProgress progress;  // the latest, replaced by each progress event
  std::string last_text;  // the progress line written last
  std::optional<Action> action;  // make_checksums, verify_checksums, split_file or join_parts
};

class ChecksumJob final : public ChannelJob<ChecksumEvent> {
 public:
  explicit ChecksumJob(SumsJobInfo info);
  SumsJobInfo info;
};

// The check of the files a checksum list names, until the checksum job is
// part of the program: it ends at once with a final event that says so.
void checksum_check_not_ready(Sender<ChecksumEvent> events, std::filesystem::path list, StopFlag stop);

}  // namespace quendral
