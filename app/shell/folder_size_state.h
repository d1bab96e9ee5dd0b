#pragma once
// Shared state of the folder-size walks: the cache of measured folders (and,
// once the walks exist, the two-thread pool they run on). Job threads hold
// references to it, so it is guarded by its own lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quendral {

struct FolderSizeState {
  std::mutex lock;
  std::unordered_map<std::string, std::uint64_t> cache;  // folder path -> size in bytes
};

}  // namespace quendral
