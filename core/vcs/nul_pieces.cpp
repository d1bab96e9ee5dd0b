#include "core/vcs/nul_pieces.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quendral::vcs {

Status read_nul_pieces(int fd, const std::function<void(std::string_view)>& piece) {
  return read_nul_pieces_until(fd, [&piece](std::string_view bytes) {
    piece(bytes);
    return true;
  });
}

Status read_nul_pieces_until(int fd, const std::function<bool(std::string_view)>& piece) {
  char buf[8192];
  std::string pending;
  while (true) {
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
        pending.append(chunk);
        break;
      }
      bool more = true;
      if (pending.empty()) {
        more = piece(chunk.substr(0, nul));
      } else {
        pending.append(chunk.substr(0, nul));
        more = piece(std::string_view(pending));
        pending.clear();
      }
      if (!more) return {};
      chunk.remove_prefix(nul + 1);
    }
  }
  if (!pending.empty()) piece(std::string_view(pending));
  return {};
}

}  // namespace quendral::vcs
