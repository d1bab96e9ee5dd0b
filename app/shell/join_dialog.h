#pragma once
// Two small starters that hand work to the checksum, split and join job:
// the one-item menu that offers to join the parts of a split file, and the
// check of the files named in a checksum list.

#include <filesystem>

#include "app/jobs/checksum_events.h"
#include "app/shell/panel.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct App;

// Puts the join menu for a part of a split file into the Modal slot: one
// item, key "1", that joins the parts of its set, from the set's first part
// whichever part was opened, into the joined file, or replaces it when
// something is there already. What lies beside the part is taken from the
// active panel's listing, which shows its folder. A path that is not a part
// opens nothing.
void split_join_dialog(App& app, const std::filesystem::path& path);

// The work of a checksum-list check: reads the list, checks each file named
// in it and sends its progress and exactly one final event.
using ChecksumCheckJob = void (*)(Sender<ChecksumEvent> events, std::filesystem::path list, StopFlag stop);

// Starts the check of the files a checksum list names on a thread of its
// own, unless a checksum, split or join job runs already (the status line
// then says so and nothing starts). The first form uses the program's own
// check.
void start_checksum_check(App& app, const std::filesystem::path& list);
void start_checksum_check(App& app, const std::filesystem::path& list, ChecksumCheckJob job);

}  // namespace quendral
