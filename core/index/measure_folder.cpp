#include "core/index/measure_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <vector>

#include "core/index/folder_listing.h"
#include "core/index/work_pool.h"

namespace quendral {
namespace {

constexpr unsigned kParallelMeasureLevels = 32;

struct LevelTotals {
  FolderSize size;
  std::vector<std::string> folders;  // subfolders still to measure
};

// The entries of one listed folder: what is not a folder is added up at
// once, folders are handed back.
LevelTotals measure_level(const std::string& path, ListedFolder& listed) {
  LevelTotals totals;
  for (const auto& entry : listed.entries) {
    if (entry.kind == ListedEntry::Kind::Folder) {
      std::string child = join_folder_path(path, entry.name);
      if (entry.name == ".zfs" && is_zfs_snapshot_tree(child)) continue;
      totals.folders.push_back(std::move(child));
      continue;
    }
    struct stat st {};
    if (::fstatat(listed.fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      totals.size.bytes += static_cast<std::uint64_t>(st.st_size);
    totals.size.files += 1;
  }
  return totals;
}

// Below the parallel levels: one stack of folders, last in first out.
std::optional<FolderSize> measure_deep(const std::string& path, const StopFlag& stop) {
  FolderSize total;
  std::vector<std::string> stack{path};
  while (!stack.empty()) {
    if (stop.requested()) return std::nullopt;
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    auto listed = list_folder_entries(folder);
    if (!listed) continue;
    LevelTotals level = measure_level(folder, *listed);
    total.bytes += level.size.bytes;
    total.files += level.size.files;
    for (auto& child : level.folders) stack.push_back(std::move(child));
  }
  return total;
}

}  // namespace

std::optional<FolderSize> measure_folder(const std::string& path, const StopFlag& stop, unsigned depth) {
  if (stop.requested()) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FolderSize{};
  if (!S_ISDIR(st.st_mode)) return FolderSize{static_cast<std::uint64_t>(st.st_size), 1};
  if (depth >= kParallelMeasureLevels) return measure_deep(path, stop);

  LevelTotals level;
  {
    auto listed = list_folder_entries(path);
    if (!listed) return FolderSize{};
    level = measure_level(path, *listed);
  }  // the folder is closed before its subfolders are opened
  std::vector<FolderSize> sizes(level.folders.size());
  std::atomic<bool> stopped{false};
  run_on_work_pool(level.folders.size(), [&](std::size_t i) {
    if (stopped.load(std::memory_order_relaxed)) return;
    auto size = measure_folder(level.folders[i], stop, depth + 1);
    if (!size) {
      stopped.store(true, std::memory_order_relaxed);
      return;
    }
    sizes[i] = *size;
  });
  if (stopped.load()) return std::nullopt;
  FolderSize total = level.size;
  for (const auto& size : sizes) {
    total.bytes += size.bytes;
    total.files += size.files;
  }
  return total;
}

}  // namespace quendral
