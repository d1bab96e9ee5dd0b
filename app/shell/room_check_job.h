#pragma once
// The thread body of the room check before a copy, move or pack into an
// archive: the items' folders are walked for their size (which may take
// seconds on a large tree), looking at the job's stop flag as it goes.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/base/channel.h"
#include "core/base/message.h"
#include "core/base/stop.h"

namespace quendral {

// The end of the check: the warning when room may be short, none when it
// will do (or cannot be learnt); `stopped` when the stop flag ended it.
struct RoomCheckDone {
  std::optional<Message> warning;
  bool stopped = false;
};
inline bool is_final_event(const RoomCheckDone&) { return true; }

// Checks the room for rewriting `archive` with `items` and sends the one
// RoomCheckDone.
void room_check_job(Sender<RoomCheckDone> sender, std::filesystem::path archive,
                    std::vector<std::filesystem::path> items, StopFlag stop);

}  // namespace quendral
