#include "core/index/measure_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string_view>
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

// The entries of one folder, read straight from the kernel's listing so
// that a folder of a million files never stands in memory: what is not a
// folder is added up at once, folders are handed back. A folder that
// cannot be opened measures nothing.
LevelTotals measure_level(const std::string& path) {
  LevelTotals totals;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return totals;
  thread_local ListingBuffer buffer;
  FolderEntryReader reader(fd, buffer);
  while (const std::optional<FolderEntryReader::Entry> entry = reader.next()) {
    // A folder the listing names needs no look; any other entry is examined
    // for its size (and its kind, when the listing does not give it).
    std::optional<ListedEntry::Kind> kind = entry->kind;
    struct stat st {};
    bool examined = false;
    if (kind != ListedEntry::Kind::Folder) {
      examined = ::fstatat(fd, entry->name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!kind) kind = examined ? kind_of_mode(st.st_mode) : ListedEntry::Kind::Other;
    }
    if (kind == ListedEntry::Kind::Folder) {
      std::string child = join_folder_path(path, entry->name);
      if (std::string_view(entry->name) == ".zfs" && is_zfs_snapshot_tree(child)) continue;
      totals.folders.push_back(std::move(child));
      continue;
    }
    if (examined) totals.size.bytes += static_cast<std::uint64_t>(st.st_size);
    totals.size.files += 1;
  }
  ::close(fd);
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
    LevelTotals level = measure_level(folder);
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

  // The folder is closed before its subfolders are opened.
  LevelTotals level = measure_level(path);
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
