/*
 * Sends the parent's cached size first, then takes the sub-folders in order: a known size is sent
 * at once, otherwise the folder is measured, remembered and sent. A stop or a failed send ends the
 * walk.
 */
#include "app/shell/folder_size_walk.h"

#include <chrono>
#include <utility>

#include "core/fs/system_folders.h"

namespace quendral {

void folder_size_walk(Sender<FolderSizeEvent> sender, FolderSizeWalk walk) {
  using Clock = std::chrono::steady_clock;
  helper::FolderSizes& state = *walk.state;
  if (walk.parent && !walk.stop.requested()) {
    if (auto known = state.cached(*walk.parent, Clock::now()))
      if (!sender.send(FolderSizeEvent{walk.folder, *walk.parent, known->bytes})) return;
  }
  for (const std::filesystem::path& sub : walk.sub_folders) {
    if (walk.stop.requested()) return;
    std::optional<FolderSize> measure = helper::folder_size_lookup(state, sub, Clock::now());
    if (!measure) {
      // Only a system folder whose size is not already known is passed over.
      if (is_system_folder(sub)) continue;
      measure = state.measure(sub, walk.stop);
      if (!measure) return;
      state.remember(sub, *measure, Clock::now());
    }
    // A stop during the measurement keeps the size from the panel, though it is already
    // remembered.
    if (walk.stop.requested()) return;
    if (!sender.send(FolderSizeEvent{walk.folder, sub, measure->bytes})) return;
  }
}

}  // namespace quendral
