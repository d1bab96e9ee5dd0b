#pragma once
// What the panels' own jobs report reaches the panels through streams of
// the job registry, each opened when its first job asks for a sending end:
// the panel-information jobs' findings go to the panels that still show the
// folder they were made for, and so do the sizes the folder-size walks
// measure (a panel ordered by size is then to be ordered again).

#include <cstdint>
#include <filesystem>

#include "app/shell/panel_info.h"
#include "core/base/channel.h"

namespace quendral {

struct App;

// One measured sub-folder of a panel's folder.
struct FolderSizeEvent {
  std::filesystem::path folder;  // the panel folder the walk was made for
  std::filesystem::path path;    // the sub-folder
  std::uint64_t size = 0;
};

// A sending end of the panel-information stream (opened on first use).
Sender<PanelInfoEvent> panel_info_sender(App& app);

// A sending end of the folder-size stream (opened on first use).
Sender<FolderSizeEvent> folder_size_sender(App& app);

}  // namespace quendral
