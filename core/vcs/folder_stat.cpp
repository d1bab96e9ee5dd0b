#include "core/vcs/folder_stat.h"

#include <fcntl.h>

namespace quendral::vcs {

void FolderStat::open(const std::filesystem::path& folder) {
  folder_ = folder;
  // O_PATH needs only the right to search the folders on the way, as a
  // full path does.
  fd_ = OwnedFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool FolderStat::stat(const char* name, struct stat& info, bool follow) const {
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fd_.is_open()) return ::fstatat(fd_.get(), name, &info, flags) == 0;
  return ::fstatat(AT_FDCWD, (folder_ / name).c_str(), &info, flags) == 0;
}

}  // namespace quendral::vcs
