/*
 * Remembers an open file's size and modification time and later compares them with what fstat
 * reports for the same open file.
 */
#include "core/index/mapped_file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/base/owned_fd.h"

namespace quendral {

struct MappedFileStamp::File {
  OwnedFd fd;
  off_t size = 0;
  struct timespec modified {};
};

MappedFileStamp MappedFileStamp::of(int fd) {
  MappedFileStamp stamp;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return stamp;
  // The duplicate outlives the caller's descriptor and still refers to this file when another
  // takes over its path.
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return stamp;
  auto file = std::make_shared<File>();
  file->fd = OwnedFd(kept);
  file->size = st.st_size;
  file->modified = st.st_mtim;
  stamp.file_ = std::move(file);
  return stamp;
}

bool MappedFileStamp::unchanged() const {
  if (!file_) return true;
  struct stat st {};
  // A file that cannot be examined counts as changed.
  if (::fstat(file_->fd.get(), &st) != 0) return false;
  return st.st_size == file_->size && st.st_mtim.tv_sec == file_->modified.tv_sec &&
         st.st_mtim.tv_nsec == file_->modified.tv_nsec;
}

}  // namespace quendral
