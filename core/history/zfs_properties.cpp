/*
 * Finds the dataset behind a folder and answers with its space facts, from a per-dataset cache
 * when possible. The path is resolved before the cache is consulted, because entries are keyed by
 * dataset name and shared by all folders on it. The lock is held just for the lookup and the
 * store, so two threads that both miss may each run zfs, and the later store wins.
 */
#include "core/history/zfs_properties.h"

#include <chrono>
#include <map>
#include <mutex>

#include "core/history/history_paths.h"
#include "core/history/zfs.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kFresh{10};

struct Cached {
  std::chrono::steady_clock::time_point at;
  ZfsProperties facts;
};

std::mutex& cache_lock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, Cached>& cache() {
  static std::map<std::string, Cached> entries;
  return entries;
}

}  // namespace

std::optional<ZfsProperties> zfs_properties(const fs::path& path, const fs::path& mount_table) {
  fs::path folder = path;
  // An "@snapshots" folder is virtual, so the dataset is sought from the real folder it stands
  // for.
  if (std::optional<fs::path> real = snapshots_place_of(path)) folder = *real;
  const std::optional<ZfsDataset> dataset = zfs_place_of(folder, mount_table);
  if (!dataset) return std::nullopt;
  std::optional<std::string> snapshot;
  if (std::optional<SnapshotPath> split = split_zfs_snapshot_path(folder)) snapshot = split->snapshot;
  {
    std::lock_guard hold(cache_lock());
    const auto it = cache().find(dataset->name);
    if (it != cache().end() && std::chrono::steady_clock::now() - it->second.at < kFresh) {
      ZfsProperties facts = it->second.facts;
      // The snapshot depends on the path asked about, not on the dataset, so it is set on the
      // copy.
      facts.snapshot = snapshot;
      return facts;
    }
  }
  Result<std::string> output = zfs_command({"get", "-H", "-p", "-o", "property,value",
                                            "used,available,referenced,compressratio,compression,quota,refquota",
                                            dataset->name});
  // Failures are not cached; the next call runs zfs again.
  if (!output) return std::nullopt;
  ZfsProperties facts = parse_zfs_properties(*output);
  facts.dataset = dataset->name;
  facts.mount_folder = dataset->mount_point;
  {
    std::lock_guard hold(cache_lock());
    cache()[dataset->name] = Cached{std::chrono::steady_clock::now(), facts};
  }
  facts.snapshot = std::move(snapshot);
  return facts;
}

}  // namespace quendral::history
