#pragma once
// Keeping the name index in step with the disk between builds: the folders
// to watch (the shallowest first, within the watch budget), and the rescan
// of changed folders, which appends what is new and marks what is gone.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <filesystem>
#include <vector>

#include "core/index/name_index.h"
#include "core/index/name_index_build.h"
#include "core/platform/folder_watch.h"

namespace quendral {

// Breadth first from the start folders that exist (links followed), into
// every subfolder a build enters: at most `limit` folders.
std::vector<std::string> folders_to_watch(const std::vector<std::string>& start, const NameExclusions& exclusions,
                                          std::size_t limit);

// Watches each folder; gives how many are watched now. The first failure in
// this process (inotify's limit reached, say) is logged once when
// `log_refusals` (the helper's index); a folder that went away meanwhile is
// no failure.
std::size_t add_name_index_watches(FolderWatcher& watcher, const std::vector<std::string>& folders,
                                   bool log_refusals);

// What changed in one folder: its entry, the children that are new (with
// everything below them gathered, and the live child of the same name they
// replace), the live children that are gone, and the new folders' paths.
struct RescanResult {
  struct NewChild {
    IndexNode node;
    std::optional<std::uint32_t> replaces;
  };
  std::uint32_t folder = 0;
  std::uint64_t folder_hash = 0;
  std::vector<NewChild> added;
  std::vector<std::uint32_t> gone;
  std::vector<std::string> new_folders;
};

// The folders to list again for the changed paths of a batch: the parent of
// every changed entry, and a watched folder itself when it is reported by
// its own path (it went away, or the kernel lost track of its events and
// reports every watched folder). `watched` holds path_comparison_key forms.
std::vector<std::string> folders_to_rescan(const std::vector<std::filesystem::path>& changed,
                                           const std::unordered_set<std::string>& watched);

// Lists the folders of `folders` (paths on disk, or the index's own where
// they are the same) that the index holds as live folders
// (each once) and compares them with their live children; unchanged
// folders and archives with the same stamp are not descended into. A
// folder that no longer exists is left to its parent's rescan. Each folder
// is read as it comes, against the ids of its live children (4 bytes and
// a bit a child, 4 more once a name is not where the listing had it when
// it was entered): beyond that, what a rescan takes grows with what
// changed, not with the folder. The index is only read.
std::vector<RescanResult> rescan_folders(const NameIndex& index, const std::vector<std::string>& folders);

// Applies the results: replaced and gone children are marked deleted, new
// ones appended with their subtrees and path hashes, and the home entry is
// looked up again. Gives the paths of the new folders.
std::vector<std::string> apply_rescan(NameIndex& index, std::vector<RescanResult> results);

}  // namespace quendral
