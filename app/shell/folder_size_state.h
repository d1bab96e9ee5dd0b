#pragma once
// Shared state of the folder-size walks: the cache of measured folders and
// the two-thread pool the walks run on, and the table of version-control
// status jobs in flight. Job threads hold references to these, so each is
// guarded by its own lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quendral {

struct FolderSizeState {
  std::mutex lock;
  std::unordered_map<std::string, std::uint64_t> cache;  // folder path -> size in bytes
  // The pool of two threads (`sizes_pool`) is added with the folder-size walks.
};

// Folders whose status job runs, and whether it must run once more.
struct VcsJobsInFlight {
  std::mutex lock;
  std::map<std::filesystem::path, bool> again;
};

}  // namespace quendral
