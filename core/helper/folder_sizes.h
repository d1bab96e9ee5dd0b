#pragma once
// The program's one folder-size service: a five-minute cache of its own
// measurements, the helper's answers for the folders it indexes, and the
// folders this program changed in the last fifteen minutes, so that a
// helper's figures older than such a change are not believed. Measuring is
// left to the folder-size walks, on the service's two threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/touched_paths.h"
#include "core/base/stop.h"
#include "core/helper/helper_client.h"
#include "core/index/measure_folder.h"

namespace quendral::helper {

inline constexpr std::chrono::seconds kFolderSizeFresh{300};
inline constexpr std::int64_t kFolderChangeMemory = 900;  // seconds

struct MeasuredFolder {
  FolderSize size;
  std::chrono::steady_clock::time_point at;
};

// What this program changed at one time: the paths, with the folders above
// them. One job's items make one change, however many there are.
struct FolderChange {
  std::shared_ptr<const TouchedPaths> paths;
  std::int64_t at = 0;  // seconds since the Unix epoch
};

class FolderSizes {
 public:
  explicit FolderSizes(SharedHelperClient helper = nullptr) : helper_(std::move(helper)) {}
  FolderSizes(const FolderSizes&) = delete;
  FolderSizes& operator=(const FolderSizes&) = delete;
  ~FolderSizes();

  // The client asked for folders the helper indexes; none: never asked.
  void set_helper(SharedHelperClient helper);
  SharedHelperClient helper() const;

  // Keeps what `folder` measured at `at`, in place of any older figures.
  void remember(const std::filesystem::path& folder, FolderSize size,
                std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
  // The cached figures younger than five minutes (a time after `now` counts
  // as fresh).
  std::optional<FolderSize> cached(const std::filesystem::path& folder,
                                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  // Measures `folder` on one of the service's two threads ("quendral-sizes-0"
  // and "-1"); none when `stop` is set first or during the walk.
  std::optional<FolderSize> measure(const std::filesystem::path& folder, const StopFlag& stop);

  // The changes remembered now, oldest first, for the lookup's check.
  std::vector<FolderChange> changes();

 private:
  friend void note_folders_changed(FolderSizes& sizes, std::shared_ptr<const TouchedPaths> paths,
                                   std::int64_t unix_now);

  void run_worker(unsigned index);

  mutable std::mutex helper_lock_;
  SharedHelperClient helper_;

  std::mutex cache_lock_;
  std::map<std::filesystem::path, MeasuredFolder> cache_;

  std::mutex changes_lock_;
  std::deque<FolderChange> changes_;

  std::mutex pool_lock_;
  std::condition_variable pool_wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  bool closing_ = false;
};

std::int64_t unix_seconds_now();

// The folder's (bytes, files) without walking it: the cache, else the
// helper, when the folder is a folder (not a link to one), not under /proc,
// /sys, /dev or /run, and changed by this program no later than the
// helper's figures. None tells the caller to measure it.
std::optional<FolderSize> folder_size_lookup(FolderSizes& sizes, const std::filesystem::path& folder,
                                             std::chrono::steady_clock::time_point now =
                                                 std::chrono::steady_clock::now());

// This program changed something at or below `path`: drops the cached
// figures of `path` and every folder above it, and remembers the change.
void note_folder_changed(FolderSizes& sizes, const std::filesystem::path& path,
                         std::int64_t unix_now = unix_seconds_now());

// The same for many paths at once, as one change: the cost follows the
// figures cached, not the number of paths (a job's own thread builds the
// set). Changes older than fifteen minutes are forgotten.
void note_folders_changed(FolderSizes& sizes, std::shared_ptr<const TouchedPaths> paths,
                          std::int64_t unix_now = unix_seconds_now());

}  // namespace quendral::helper
