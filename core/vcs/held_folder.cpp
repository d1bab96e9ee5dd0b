/*
 * Answers questions about a folder's entries relative to one descriptor, or by full path when the
 * folder did not open. Each method makes that choice anew from whether `fd_` is open, so a failed
 * open needs no handling by the caller.
 */
#include "core/vcs/held_folder.h"

#include <fcntl.h>

#include "core/platform/kept_file.h"

namespace quendral::vcs {

void HeldFolder::open(const std::filesystem::path& folder) {
  path_ = folder;
  // O_PATH needs only the right to search the folders on the way, as a
  // full path does.
  fd_ = OwnedFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool HeldFolder::stat(const char* name, struct stat& info, bool follow) const {
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fd_.is_open()) return ::fstatat(fd_.get(), name, &info, flags) == 0;
  return ::fstatat(AT_FDCWD, (path_ / name).c_str(), &info, flags) == 0;
}

Result<std::optional<std::string>> HeldFolder::read(const char* name, std::uint64_t cap) const {
  if (fd_.is_open()) return read_kept_file_at(fd_.get(), name, cap, KeptFileLinks::Follow);
  return read_kept_file(path_ / name, cap, KeptFileLinks::Follow);
}

DIR* HeldFolder::list() const {
  if (!fd_.is_open()) return ::opendir(path_.c_str());
  // An O_PATH descriptor cannot be read, so the listing opens "." afresh.
  const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  // fdopendir owns the descriptor only when it succeeds.
  if (dir == nullptr) ::close(fd);
  return dir;
}

}  // namespace quendral::vcs
