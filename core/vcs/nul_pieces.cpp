/*
 * Cuts a byte stream at its NUL bytes under a deadline. Each round checks the clock, waits with
 * poll and reads once; whole pieces go out at once, and an unfinished one waits in a string for
 * the next read.
 */
#include "core/vcs/nul_pieces.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quendral::vcs {

Result<bool> read_nul_pieces_before(int fd, std::chrono::steady_clock::time_point deadline,
                                    const std::function<bool(std::string_view)>& piece) {
  char buf[8192];
  std::string pending;
  while (true) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    pollfd wanted{fd, POLLIN, 0};
    // Rounded up, since 0.4 ms cut to 0 would make poll give up before the deadline.
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "poll");
    }
    if (ready == 0) return true;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "read");
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    while (true) {
      const std::size_t nul = chunk.find('\0');
      if (nul == std::string_view::npos) {
        // Copied because the next read overwrites the buffer.
        pending.append(chunk);
        break;
      }
      bool more = true;
      if (pending.empty()) {
        // The view points into the buffer and holds just for this call.
        more = piece(chunk.substr(0, nul));
      } else {
        pending.append(chunk.substr(0, nul));
        more = piece(std::string_view(pending));
        pending.clear();
      }
      if (!more) return false;
      chunk.remove_prefix(nul + 1);
    }
  }
  if (!pending.empty()) piece(std::string_view(pending));
  return false;
}

}  // namespace quendral::vcs
