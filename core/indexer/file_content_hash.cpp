/*
 * Feeds a regular file to BLAKE3 in reads of at most 1 MiB until one gives 0 bytes. A stop or
 * failed read ends in an error, never in a partial digest.
 */
#include "core/indexer/file_content_hash.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/base/try.h"
#include "core/platform/regular_file.h"

namespace quendral {

namespace {
constexpr std::size_t kHashBuffer = std::size_t{1} << 20;
}  // namespace

Result<Blake3Digest> file_content_hash(const std::string& path, const StopFlag& stop) {
  RegularFile file = TRY(open_regular(path));
  Blake3 hasher;
  std::vector<std::uint8_t> buffer(kHashBuffer, 0);
  while (true) {
    if (stop.requested()) return Error::stopped();
    const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      // The interrupted read gave no bytes, so repeating it skips nothing.
      if (errno == EINTR) continue;
      return Error::os(errno, path);
    }
    hasher.update(buffer.data(), static_cast<std::size_t>(got));
  }
  return hasher.finish();
}

}  // namespace quendral
