#pragma once
// Folder watching: the panels (and the name index) follow the disk through
// the kernel's change notifications. A FolderWatcher owns one notification
// queue and a thread that reads it; for every entry created, removed,
// renamed or changed inside a watched folder it reports the entry's path
// (whose parent is that folder) over a channel, several at a time.
//
// Watches cost the kernel resources, so a watcher may be given a budget:
// once it is used up, further folders are refused (and stay unwatched)
// until a watched one is given back with unwatch.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/channel.h"
#include "core/base/result.h"

namespace quendral {

// One report of the watcher's thread: the paths of the changed entries, in
// the order the kernel told them, each path once. A watched folder that was
// itself removed or renamed is reported by its own path; when the kernel
// lost track of events (its queue overflowed) every watched folder is
// reported by its own path, so that each is listed again.
using ChangedPaths = std::vector<std::filesystem::path>;

inline constexpr std::size_t kUnlimitedWatches = SIZE_MAX;

class FolderWatcher {
 public:
  // Opens the notification queue and starts the thread that reads it. The
  // thread ends when the watcher is destroyed.
  static Result<std::unique_ptr<FolderWatcher>> start(Sender<ChangedPaths> events,
                                                      std::size_t budget = kUnlimitedWatches);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Watches the entries of `folder` (links followed). Watching a folder
  // that is already watched does nothing; a path whose folder went away
  // (reported by its own path) is watched again, for the folder that stands
  // there now. An error when it is not a folder, cannot be watched, or the
  // budget is used up (ENOSPC).
  Status watch(const std::filesystem::path& folder);
  // Stops watching `folder` and gives its share of the budget back. An
  // error (ENOENT) when it was not watched.
  Status unwatch(const std::filesystem::path& folder);
  // Both at once, under one hold of the watcher's lock: the folders of
  // `remove` are unwatched, then those of `add` watched; errors are
  // ignored. Gives how many of `add` are watched now.
  std::size_t update(const std::vector<std::filesystem::path>& remove,
                     const std::vector<std::filesystem::path>& add);

  // A watch stands on the folder a path named when it was added, not on the
  // path. Watches again each folder of `folders` that is watched but whose
  // watch no longer stands on the folder its path names now: the kernel
  // dropped it (the folder was removed, or renamed away), or the path names
  // another folder (made again, or mounted over: another device or inode).
  // Costs no budget; a path that names no folder now stays watched in name
  // and is tried again at the next renew. Folders not watched are left
  // alone. Gives how many were watched again. A folder made again may get
  // the inode number of the one removed: it is told apart once the kernel
  // has said the watched one went (its report of the folder itself).
  std::size_t renew(const std::vector<std::filesystem::path>& folders);

  // The folders watched now, in the order they were added.
  std::vector<std::filesystem::path> watched() const;
  // What is left of the budget.
  std::size_t budget_left() const;

  struct Impl;

 private:
  explicit FolderWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Starts a watcher without a budget of its own; the terminal program uses
// it for the folders its panels show.
Result<std::unique_ptr<FolderWatcher>> watch_folders(Sender<ChangedPaths> events);

// Watches each folder of `folders`, in order; gives how many of them are
// watched now (a folder watched already counts, costing nothing).
std::size_t add_watches(FolderWatcher& watcher, const std::vector<std::filesystem::path>& folders);

// How many folders this process may watch, worked out once per process from
// the open-files limit (the soft limit is raised to the hard one first).
std::size_t watch_budget();
// The rule behind it: three quarters of the limit minus 64, never below 0
// and at most 20,000; 20,000 when the limit is unknown.
std::size_t watch_budget_for_limit(std::optional<std::uint64_t> open_files_limit);
// Hands the whole remaining process budget to the caller (the name index's
// watcher takes it when it starts); later calls give 0.
std::size_t take_watch_budget();
// Gives back what a taker of the budget no longer uses (its watcher ended).
void return_watch_budget(std::size_t amount);

// The places inside a repository where commits, checkouts and operations
// leave traces: ".git", ".hg/store" and ".jj/repo/op_heads/heads" below
// `root`, each only when it exists as a folder (links followed).
std::vector<std::filesystem::path> repository_marker_folders(const std::filesystem::path& root);

// The folders the two panels need watched: the left folder, the right
// folder, then the repository markers of the left and then the right
// panel's repository root (for the panels whose root is known). An entry
// equal to the one just before it is dropped, so one folder shown in both
// panels is watched once.
std::vector<std::filesystem::path> panel_watch_set(
    const std::filesystem::path& left_folder, const std::filesystem::path& right_folder,
    const std::optional<std::filesystem::path>& left_repository_root,
    const std::optional<std::filesystem::path>& right_repository_root);

// Brings the watched folders in line with `set`. When `set` equals
// `watched` entry by entry nothing happens and false is returned. Otherwise
// (only with a watcher) the folders that left the set are unwatched, the new
// ones watched, errors ignored, and `set` becomes `watched`; true. A folder
// that could not be watched still counts as watched, so it is tried again
// only after it has left the set and come back.
bool sync_watch_set(FolderWatcher* watcher, std::vector<std::filesystem::path>& watched,
                    std::vector<std::filesystem::path> set);

}  // namespace quendral
