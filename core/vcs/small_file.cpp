#include "core/vcs/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/base/utf8.h"

namespace quendral::vcs {

std::string read_small_text(const std::filesystem::path& path) {
  constexpr std::size_t kLimit = 1 << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  char buffer[8192];
  while (text.size() < kLimit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return {};
  return text;
}

}  // namespace quendral::vcs
