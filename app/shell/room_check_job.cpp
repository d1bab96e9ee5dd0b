/*
 * Runs the room check and sends its single result, also when stopped.
 */
#include "app/shell/room_check_job.h"

#include <utility>

#include "core/archive/room_check.h"

namespace quendral {

void room_check_job(Sender<RoomCheckDone> sender, std::filesystem::path archive,
                    std::vector<std::filesystem::path> items, StopFlag stop) {
  RoomCheckDone done;
  done.warning = check_room_for_rewrite(archive, items, {}, stop);
  done.stopped = stop.requested();
  // A stopped walk may have seen only some items, so its warning is dropped.
  if (done.stopped) done.warning.reset();
  sender.send(std::move(done));
}

}  // namespace quendral
