#pragma once
// Shared state of the folder-size walks: the cache of measured folders and
// the gate that lets at most two folders be measured at a time, so that
// the walks of both panels never hold up each other's listings or the rest
// of the machine. Job threads hold references to it, so the cache is
// guarded by its own lock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <unordered_map>

#include "core/base/stop.h"
#include "core/index/measure_folder.h"

namespace quendral {

struct CachedFolderSize {
  FolderSize measure;
  std::chrono::steady_clock::time_point measured_at;
};

// A measured folder is taken from the cache for this long.
inline constexpr std::chrono::seconds kFolderSizeFresh{300};

struct FolderSizeState {
  std::mutex lock;
  std::unordered_map<std::string, CachedFolderSize> cache;  // folder path -> what it held
  std::counting_semaphore<2> measuring{2};
};

// The cached measure of `folder` when it was taken less than five minutes
// before `now` (a clock that went backwards counts as fresh).
std::optional<FolderSize> known_folder_size(FolderSizeState& state, const std::filesystem::path& folder,
                                               std::chrono::steady_clock::time_point now);

// Keeps what `folder` measured at `now`, in place of any older measure.
void remember_folder_size(FolderSizeState& state, const std::filesystem::path& folder, FolderSize measure,
                          std::chrono::steady_clock::time_point now);

// Drops the cached measure of `folder` and of every folder above it.
void forget_cached_folder_sizes(FolderSizeState& state, const std::filesystem::path& folder);

// Measures `folder` once one of the two measuring places is free; nullopt
// when `stop` is requested first or during the walk.
std::optional<FolderSize> measure_when_free(FolderSizeState& state, const std::filesystem::path& folder,
                                               const StopFlag& stop);

}  // namespace quendral
