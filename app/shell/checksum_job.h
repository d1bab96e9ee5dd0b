#pragma once
// The thread bodies of making a checksum list of marked files and folders
// and of checking the files a list names. Each sends its progress (at most
// one report every 100 ms) and exactly one final event, SumsMade or
// SumsVerified; a send the run loop no longer hears is dropped.

#include <filesystem>
#include <vector>

#include "app/shell/checksum_events.h"
#include "core/base/channel.h"
#include "core/base/stop.h"
#include "core/fs/checksum_list.h"

namespace quendral {

// Makes the list of `items` (which lie in `folder`) in `folder`.
void make_checksums_job(Sender<ChecksumEvent> events, std::filesystem::path folder,
                        std::vector<std::filesystem::path> items, ChecksumAlgo algo, StopFlag stop);

// Checks every file the list file `list` names.
void verify_checksums_job(Sender<ChecksumEvent> events, std::filesystem::path list, StopFlag stop);

// The progress reports of a job, forwarded to its channel.
ProgressSink progress_to(Sender<ChecksumEvent>& events);

// Sends the final event and wakes the run loop to show it.
void send_final(Sender<ChecksumEvent>& events, ChecksumEvent final_event);

}  // namespace quendral
