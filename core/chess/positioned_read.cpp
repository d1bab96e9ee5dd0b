/*
 * Fills a buffer with repeated `pread` calls, which leave the descriptor's own offset alone; a
 * short count is continued from where it stopped.
 */
#include "core/chess/positioned_read.h"

#include <unistd.h>

#include <cerrno>

namespace quendral::chess {

Result<std::size_t> read_at(int fd, std::uint64_t offset, std::string& out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::pread(fd, out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace quendral::chess
