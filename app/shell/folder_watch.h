#pragma once
// Watching the folders the panels show: the folders watched now, the
// changes gathered until it is time to relist, and the watcher on the
// kernel's change notifications. It stands in the job registry as a stream:
// each pass the watch set follows the panels (and their repositories'
// marker folders), the changes that came are gathered, and a batch that is
// due relists the panels whose folder changed.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/channel.h"
#include "core/platform/change_batcher.h"
#include "core/platform/folder_watch.h"

namespace quendral {

struct App;

// The paths the watcher saw change.
using FolderChangeEvent = ChangedPaths;

struct FolderWatch {
  std::vector<std::filesystem::path> watched;  // in the order the set was built
  ChangeBatcher changes;                       // changed paths not yet acted on
  std::unique_ptr<FolderWatcher> watcher;
  // The left and right folders `watched` was last built from while neither
  // panel's repository was known: those folders alone make the set, so the
  // same two folders need no new one. Empty while a repository counts.
  std::optional<std::pair<std::string, std::string>> built_for;
};

// Puts the watch into the App's job registry, with the watcher and the
// receiving end of its changes. Gives the watch's state.
FolderWatch& start_folder_watch(App& app, Receiver<FolderChangeEvent> changes, std::unique_ptr<FolderWatcher> watcher);

// Before a panel's folder is listed: when its watch no longer stands on the
// folder the path names (the folder was made again, renamed away and made
// again, or mounted over), the path is watched again, so that what changes
// after this listing shows as well. Nothing without a running watch, or
// for a folder not watched.
void rewatch_listed_folder(App& app, const std::filesystem::path& folder);

}  // namespace quendral
