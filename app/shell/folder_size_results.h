#pragma once
// The sizes the folder-size walks measure reach the panels through a stream
// of the job registry, opened when the first walk asks for a sending end:
// each size goes to the panels that still show the folder it was measured
// for, and a panel ordered by size is to be ordered again.

#include <cstdint>
#include <filesystem>

#include "core/base/channel.h"

namespace quendral {

struct App;

// One measured sub-folder of a panel's folder.
struct FolderSizeEvent {
  std::filesystem::path folder;  // the panel folder the walk was made for
  std::filesystem::path path;    // the sub-folder
  std::uint64_t size = 0;
};

// A sending end of the folder-size stream (opened on first use).
Sender<FolderSizeEvent> folder_size_sender(App& app);

}  // namespace quendral
