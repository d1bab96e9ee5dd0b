#pragma once
// What the job pump keeps for watching the panels' folders: the folders
// watched now, the changes gathered until it is time to relist, and the
// watcher on the kernel's change notifications.

#include <filesystem>
#include <memory>
#include <vector>

#include "core/platform/change_batcher.h"
#include "core/platform/folder_watch.h"

namespace quendral {

struct PathHash {
  std::size_t operator()(const std::filesystem::path& p) const { return std::filesystem::hash_value(p); }
};

struct FolderWatch {
  std::vector<std::filesystem::path> watched;  // in the order the set was built
  ChangeBatcher changes;                       // changed paths not yet acted on
  std::unique_ptr<FolderWatcher> watcher;      // empty when watching could not be set up
};

}  // namespace quendral
