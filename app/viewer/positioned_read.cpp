#include "app/viewer/positioned_read.h"

#include <unistd.h>

#include <cerrno>

namespace quendral {

std::optional<std::size_t> read_at_most(int fd, char* into, std::size_t size, std::uint64_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::pread(fd, into + filled, size - filled, static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    // A file that would make the read wait has nothing more for now.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

}  // namespace quendral
