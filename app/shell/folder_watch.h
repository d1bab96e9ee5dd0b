#pragma once
// What the job pump keeps for watching the panels' folders: the folders
// watched now, the changes not yet acted on and when they came, and the
// watcher itself. The watcher on the kernel event queue is filled in with
// the folder watch.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace quendral {

// Registration of watched folders on the kernel event queue.
class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
};

struct PathHash {
  std::size_t operator()(const std::filesystem::path& p) const { return std::filesystem::hash_value(p); }
};

struct FolderWatch {
  std::vector<std::filesystem::path> watched;
  std::unordered_set<std::filesystem::path, PathHash> changed;
  std::optional<std::chrono::steady_clock::time_point> first_change;
  std::optional<std::chrono::steady_clock::time_point> last_change;
  std::unique_ptr<FolderWatcher> watcher;  // empty when watching could not be set up
};

}  // namespace quendral
