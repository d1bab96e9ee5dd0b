/*
 * Walks a folder tree depth first and adds up the sizes and number of the entries that are not
 * folders. measure_folder settles the paths that need no walk, then hands an open descriptor to
 * one FolderMeasurer, whose running total is shared by all levels of the recursion. Entries that
 * cannot be examined or opened are skipped, while a stop request unwinds every level and discards
 * the total.
 */
#include "core/fs/measure_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "core/base/path_prefix.h"

namespace quendral {

namespace {

constexpr int kMeasureDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// A ZFS control folder holds the snapshots of the whole dataset: walking it
// would count the data many times over.
bool is_zfs_control(int dir_fd) {
  struct stat st {};
  return ::fstatat(dir_fd, "snapshot", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

class FolderMeasurer {
 public:
  explicit FolderMeasurer(const StopFlag& stop) : stop_(stop) {}

  // Adds what the open folder `fd` holds (the descriptor is taken over).
  // False once the stop was requested.
  bool add_folder(int fd, unsigned depth) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return !stop_.requested();
    }
    bool going = true;
    while (dirent* d = ::readdir(dir)) {
      // The counter runs on across folders, so the flag is looked at here once per 256 entries
      // read.
      if ((++seen_ & 0xFF) == 0 && stop_.requested()) {
        going = false;
        break;
      }
      std::string_view name(d->d_name);
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(st.st_mode)) {
        total_.bytes += static_cast<std::uint64_t>(st.st_size);
        ++total_.files;
        continue;
      }
      // The measured folder is depth 0, so depth 32 is entered and depth 33 is not. Each level
      // keeps one descriptor open, which makes 33 at most.
      if (depth + 1 > kMeasureDepthLimit) continue;
      int child = ::openat(::dirfd(dir), d->d_name, kMeasureDirFlags);
      if (child < 0) continue;
      // This child never reaches add_folder, which would take over its descriptor, so it is closed
      // here.
      if (name == ".zfs" && is_zfs_control(child)) {
        ::close(child);
        continue;
      }
      if (!add_folder(child, depth + 1)) {
        going = false;
        break;
      }
    }
    ::closedir(dir);
    return going && !stop_.requested();
  }

  FolderMeasure total() const { return total_; }

 private:
  const StopFlag& stop_;
  FolderMeasure total_;
  std::uint64_t seen_ = 0;
};

}  // namespace

std::optional<FolderMeasure> measure_folder(const std::filesystem::path& path, const StopFlag& stop) {
  if (stop.requested()) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FolderMeasure{};
  if (!S_ISDIR(st.st_mode)) return FolderMeasure{static_cast<std::uint64_t>(st.st_size), 1};
  int fd = ::open(path.c_str(), kMeasureDirFlags);
  if (fd < 0) return FolderMeasure{};
  FolderMeasurer measurer(stop);
  if (!measurer.add_folder(fd, 0)) return std::nullopt;
  return measurer.total();
}

bool is_system_folder(const std::filesystem::path& path) {
  for (const char* system : {"/proc", "/sys", "/dev", "/run"})
    if (path_starts_with(path, system)) return true;
  return false;
}

}  // namespace quendral
