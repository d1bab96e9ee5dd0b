#pragma once
// What the job pump keeps for watching the panels' folders: the folders
// watched now, the changes gathered until it is time to relist, and the
// watcher on the kernel's change notifications.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  // The left and right folders `watched` was last built from while neither
  // panel's repository was known: those folders alone make the set, so the
  // same two folders need no new one. Empty while a repository counts.
  std::optional<std::pair<std::string, std::string>> built_for;
};

}  // namespace quendral
