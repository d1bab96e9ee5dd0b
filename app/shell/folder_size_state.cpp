/*
 * Keeps folder measures in a map keyed by path text and runs measurements under a two-place
 * semaphore. The mutex covers map access only, so a long measurement never blocks a lookup.
 * Measuring does not fill the cache; the caller stores the result.
 */
#include "app/shell/folder_size_state.h"

namespace quendral {

std::optional<FolderSize> known_folder_size(FolderSizeState& state, const std::filesystem::path& folder,
                                               std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> hold(state.lock);
  auto it = state.cache.find(folder.native());
  if (it == state.cache.end()) return std::nullopt;
  // Taken at 0 s, a measure is given out at 299 s and refused at 300 s. The stale entry stays
  // until it is overwritten or forgotten.
  if (now >= it->second.measured_at && now - it->second.measured_at >= kFolderSizeFresh) return std::nullopt;
  return it->second.measure;
}

void remember_folder_size(FolderSizeState& state, const std::filesystem::path& folder, FolderSize measure,
                          std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> hold(state.lock);
  state.cache[folder.native()] = CachedFolderSize{measure, now};
}

void forget_cached_folder_sizes(FolderSizeState& state, const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> hold(state.lock);
  std::filesystem::path p = folder;
  for (;;) {
    state.cache.erase(p.native());
    std::filesystem::path up = p.parent_path();
    // For /a/b this drops /a/b, /a and /. The root is its own parent and a relative path runs out
    // empty; either ends the climb.
    if (up == p || up.empty()) break;
    p = std::move(up);
  }
}

std::optional<FolderSize> measure_when_free(FolderSizeState& state, const std::filesystem::path& folder,
                                               const StopFlag& stop) {
  // Waits in short steps, so a walk that is no longer wanted leaves
  // without waiting for a big folder the other panel measures.
  while (!state.measuring.try_acquire_for(std::chrono::milliseconds(50)))
    if (stop.requested()) return std::nullopt;
  std::optional<FolderSize> measured = measure_folder(folder.string(), stop);
  state.measuring.release();
  return measured;
}

}  // namespace quendral
