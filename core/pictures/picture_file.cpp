#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/pictures/picture.h"
#include "core/platform/page_prefault.h"
#include "core/platform/regular_file.h"

namespace quendral {

Result<PictureFileBytes> read_picture_file(const std::string& path) {
  Result<RegularFile> file = open_regular(path);
  if (!file) {
    const Error& e = file.error();
    // The system's own words; what is not a regular file keeps its refusal.
    if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os && e.os_code() != 0) return Error::os(e.os_code());
    return std::move(file).error();
  }
  if (file->size() > kPictureFileLimit)
    return Error::message("pictures.file_too_large", {{"size", "256 MB"}});
  PictureFileBytes file_bytes;
  ZeroedBytes& bytes = file_bytes.bytes;
  // One byte more than fstat gave, so that the read telling the end finds
  // room without the whole file being moved to a larger block. The size may
  // have changed: read on until the end, at most one byte past the limit.
  bytes.resize(static_cast<std::size_t>(file->size()) + 1);
  std::size_t have = 0;
  // The pages of a large file's block are mapped by another thread while
  // the reads fill it.
  std::optional<PagePrefault> prefault(std::in_place, bytes.data(), bytes.size());
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > kPictureFileLimit) break;
      prefault.reset();  // done with the block before it moves
      bytes.resize(std::min<std::size_t>(kPictureFileLimit + 1, bytes.size() + 65536));
    }
    const ssize_t n = ::read(file->fd(), bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  if (have > kPictureFileLimit) return Error::message("pictures.file_too_large", {{"size", "256 MB"}});
  return file_bytes;
}

}  // namespace quendral
