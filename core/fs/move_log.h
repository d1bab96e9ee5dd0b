#pragma once
// What one move has done so far, so that a job can record it for undo even
// when the move fails halfway. The caller makes an empty one per item.

#include <filesystem>
#include <utility>
#include <vector>

namespace quendral {

struct MoveLog {
  // Items that now stand at `second` and no longer at `first`. A folder that
  // was moved completely is one pair, not one pair per file in it.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
  // Folders made at the destination by a move across file systems whose
  // contents are not yet all moved.
  std::vector<std::filesystem::path> made_folders;
};

}  // namespace quendral
